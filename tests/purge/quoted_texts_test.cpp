// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dirlist/browser.h"
#include "shell/commands.h"
#include "tests/purge/purge_fixture.h"

// The texts that the documents quote from klento's screens: each stands in
// its document and on the screen of the case that shows it, so that a
// notice changed in the program cannot leave the documents behind.
namespace purge_test {
namespace {

using platform::FileOp;
using platform::headless::FaultKind;

// The document's text with each line break and the indentation around it
// as one blank, so that a quote may run over lines; blanks within a line
// stay as they are.
std::string document_text(const std::string& name) {
    std::ifstream in(std::string(KLENTO_DOCS_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return std::regex_replace(text.str(), std::regex(" *\r\n *"), " ");
}

class QuotedTextsTest : public PurgeFixture {
  public:
    // What the cases of the table lay out and run.
    using PurgeFixture::dir;
    using PurgeFixture::files;
    using PurgeFixture::host;
    using PurgeFixture::purge;
    using PurgeFixture::run_main_loop;
    using PurgeFixture::start;
    using PurgeFixture::type_line;

    // A file that passes the checks before its first write, in a directory
    // that turns append-only while it is overwritten: its name stays.
    bool start_append_only() {
        dir.make_dir("work");
        dir.write_file("work/NAME", file_contents(3 * kBlock));
        if (!chattr(dir / "work", "+a") || !chattr(dir / "work", "-a")) return false;
        host.on_busy = [this](platform::KeyQueue&) {
            if (!m_append_only) m_append_only = chattr(dir / "work", "+a");
        };
        start("", (dir / "work").string());
        return true;
    }

    // Empty again for the next case.
    void clear_directory() {
        host.on_busy = nullptr;
        if (m_append_only) chattr(dir / "work", "-a");
        m_append_only = false;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            std::filesystem::remove_all(entry.path());
        }
    }

  protected:
    void TearDown() override { clear_directory(); }

    // Every screen that the case left: those that waited for a key, stood
    // for a pause, or stood while file data moved.
    bool shown(const std::string& text) const {
        for (const auto* frames : {&host.frames(), &host.paused, &host.busy_frames}) {
            for (const Frame& frame : *frames) {
                for (int row = 0; row < platform::TextScreen::kRows; ++row) {
                    if (frame.text(row).find(text) != std::string::npos) return true;
                }
            }
        }
        return false;
    }

  private:
    bool m_append_only = false;
};

using Scene = std::function<bool(QuotedTextsTest&)>;

struct QuotedText {
    const char* document;
    const char* text;
    // Lays out the files, starts and runs klento; false to skip.
    Scene scene;
};

// A pattern typed at the purge prompt, then the keys and Esc, which leaves
// the prompt that comes back.
Scene purge_of(std::string pattern, std::string keys) {
    return [pattern, keys](QuotedTextsTest& t) {
        t.start();
        t.type_line(pattern);
        t.host.type_text(keys);
        t.host.type(kEsc);
        t.purge();
        return true;
    };
}

Scene purge_with_fault(FileOp op) {
    return [op](QuotedTextsTest& t) {
        t.dir.write_file("NAME", file_contents(3 * kBlock));
        t.start();
        t.files->inject_fault(op, 2, FaultKind::Fail);
        t.type_line("NAME");
        t.host.type_text("Yk");
        t.purge();
        return true;
    };
}

// Another writer appends before each of the three commits.
Scene growing_purge() {
    return [](QuotedTextsTest& t) {
        t.dir.write_file("LOG.DAT", file_contents(kBlock));
        t.start();
        for (int commit = 1; commit <= 3; ++commit) {
            t.files->inject_fault(FileOp::Commit, commit, FaultKind::Grow);
        }
        t.type_line("LOG.DAT");
        t.host.type_text("Yk");
        t.purge();
        return true;
    };
}

Scene read_only_purge() {
    return [](QuotedTextsTest& t) {
        t.dir.write_file("NAME", "keep me");
        t.dir.chmod("NAME", 0444);
        t.dir.write_file("A.TMP", "purge me");
        t.dir.chmod("A.TMP", 0644);
        t.start();
        t.type_line("*.*");
        t.host.type_text("Yk");
        t.purge();
        return true;
    };
}

Scene not_deleted_purge() {
    return [](QuotedTextsTest& t) {
        if (!t.start_append_only()) return false;
        t.type_line("NAME");
        t.host.type_text("Yk");
        t.purge();
        return true;
    };
}

Scene large_purge() {
    return [](QuotedTextsTest& t) {
        t.dir.write_file("BIG.DAT", file_contents(64 * kBlock));
        t.start();
        // Each read, write and commit takes a tick.
        t.host.set_ticks_per_busy_call(1);
        t.host.record_busy = true;
        t.type_line("BIG.DAT");
        t.host.type_text("Y");
        t.purge();
        return true;
    };
}

Scene refused_file_system() {
    return [](QuotedTextsTest& t) {
        t.host.set_windows_answer(0x04);
        t.start();
        t.host.type_text("k");
        t.purge();
        return true;
    };
}

Scene main_loop(uint8_t letter, void (*command)(shell::Program&), std::string keys) {
    return [letter, command, keys](QuotedTextsTest& t) {
        t.start();
        t.host.type_text(std::string(1, static_cast<char>(letter)) + keys);
        t.run_main_loop({{letter, command}});
        return true;
    };
}

const QuotedText kQuotedTexts[] = {
    {"KLENTO.DOC", "Sorry, you must be in real Dos mode in order to \"purge\" a file/s",
     refused_file_system()},
    {"KLENTO.DOC", "IMPORTANT: File/s MUST be in current directory (Do NOT set a path)",
     purge_of("", "")},
    {"KLENTO.DOC", "CAUTION: Purged file/s can NEVER be restored.", purge_of("", "")},
    {"KLENTO.DOC", "<<<<< ABORTED >>>>>", purge_of("", "")},
    {"KLENTO.DOC", "Path is NOT allowed ", purge_of("SUB\\X.TXT", "k")},
    {"BESTIG.DOC", "Path is NOT allowed ", purge_of("../X.TXT", "k")},
    {"KLENTO.DOC", " ERROR, file NOT found ", purge_of("NONE.TXT", "k")},
    {"KLENTO.DOC", "Are you sure?  Yes or Any other Key = No", read_only_purge()},
    {"KLENTO.DOC", "STANDBY PLEASE......", read_only_purge()},
    {"KLENTO.DOC", "\"NAME\" File Access Denied (Read Only)  PRESS ANY KEY", read_only_purge()},
    {"BESTIG.DOC", "\"NAME\" File Access Denied (Read Only)  PRESS ANY KEY", read_only_purge()},
    {"KLENTO.DOC", "Proceeding with the next File/s (If)....", read_only_purge()},
    {"KLENTO.DOC", "{{{{{{{ File/s has been Purged }}}}}}}", read_only_purge()},
    {"KLENTO.DOC", "1 of 2 files purged; the notices named the others.", read_only_purge()},
    {"BESTIG.DOC", "1 of 2 files purged; the notices named the others.", read_only_purge()},
    {"MURAVO.DOC", "1 of 2 files purged; the notices named the others.", read_only_purge()},
    {"KLENTO.DOC", "\"BIG.DAT\"  294,912 of 2,097,152 bytes  14%", large_purge()},
    {"KLENTO.DOC", "Error Reading file, \"NAME\"", purge_with_fault(FileOp::Read)},
    {"BESTIG.DOC", "Error Reading file, \"NAME\"", purge_with_fault(FileOp::Read)},
    {"KLENTO.DOC", "Can't overwrite file \"NAME\"", purge_with_fault(FileOp::Write)},
    {"KLENTO.DOC", "Not Read Only.  May be bad file? (aborting)", purge_with_fault(FileOp::Write)},
    {"BESTIG.DOC", "Not Read Only.  May be bad file? (aborting)", purge_with_fault(FileOp::Write)},
    {"BESTIG.DOC", "It is in use, still growing.", growing_purge()},
    {"KLENTO.DOC", "Overwritten, but NOT deleted \"NAME\"", not_deleted_purge()},
    {"BESTIG.DOC", "Overwritten, but NOT deleted \"NAME\"", not_deleted_purge()},
    {"KLENTO.DOC", "0 of 1 file purged; ", not_deleted_purge()},
    {"KLENTO.DOC", "<<<< There are NO files in current directory >>>>",
     main_loop('S', dirlist::browse_sorted, "kX")},
    {"KLENTO.DOC", "Type the overwrite character you want and press Enter >",
     main_loop('O', shell::set_overwrite_character, "\rX")},
};

TEST_F(QuotedTextsTest, EachQuotedTextIsInItsDocumentAndOnTheScreen) {
    for (const QuotedText& quote : kQuotedTexts) {
        SCOPED_TRACE(std::string(quote.document) + ": " + quote.text);
        EXPECT_NE(document_text(quote.document).find(quote.text), std::string::npos)
            << "not in the document";
        reset_machine();
        clear_directory();
        if (!quote.scene(*this)) {
            ADD_FAILURE() << "the case could not be laid out here";
            continue;
        }
        EXPECT_TRUE(shown(quote.text)) << "not on the screen";
    }
}

}  // namespace
}  // namespace purge_test
