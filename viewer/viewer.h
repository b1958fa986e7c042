// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/machine.h"

namespace viewer {

// The documents in the order they are shown: each name (at most 15
// characters) ends with a carriage return, and the list with a zero byte.
inline constexpr char kDocumentList[] = "TOVAL.DOC\rKLENTO.DOC\rBESTIG.DOC\rMURAVO.DOC\r";

// Shows each document of the list in turn from the current directory, or
// from the installed documents' folder where the current directory has no
// file of that name; returns the exit code.
int run(platform::Machine& machine, const char* document_list = kDocumentList,
        platform::DosFiles* installed_documents = nullptr);

}  // namespace viewer
