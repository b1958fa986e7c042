// SPDX-License-Identifier: GPL-3.0-or-later
/* The floor of the purge's shape: for each file named, open it for reading
 * and writing, then per 32 KiB block read, fill, seek back and write; one
 * fdatasync, close, delete. Plain system calls and nothing else, so that its
 * time is what the shape itself costs on a disk.
 *
 *   purge_floor [--skip=read|commit|delete]... FILE...
 *
 * Each --skip drops one step, so that the difference to the full loop is what
 * that step costs: without the read the blocks are written from the file's
 * size, with no seek back; without the commit the data may never leave the
 * cache; without the delete the file stays, overwritten. */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kBlockBytes = 32768 };

struct Steps {
    int read;
    int commit;
    int delete;
};

static void fail(const char* what, const char* name) {
    fprintf(stderr, "purge_floor: %s %s: ", what, name);
    perror(NULL);
    exit(1);
}

static void overwrite_read_blocks(int fd, const char* name, unsigned char* block) {
    ssize_t length = kBlockBytes;
    while (length == kBlockBytes) {
        const off_t position = lseek(fd, 0, SEEK_CUR);
        length = read(fd, block, kBlockBytes);
        if (position < 0 || length < 0) fail("cannot read", name);
        memset(block, '0', (size_t)length);
        if (lseek(fd, position, SEEK_SET) != position) fail("cannot seek in", name);
        if (write(fd, block, (size_t)length) != length) fail("cannot write", name);
    }
}

static void overwrite_by_size(int fd, const char* name, unsigned char* block) {
    struct stat status;
    if (fstat(fd, &status) != 0) fail("cannot stat", name);
    memset(block, '0', kBlockBytes);
    for (off_t left = status.st_size; left > 0; left -= kBlockBytes) {
        const size_t length = left < kBlockBytes ? (size_t)left : kBlockBytes;
        if (write(fd, block, length) != (ssize_t)length) fail("cannot write", name);
    }
}

static void purge(const char* name, const struct Steps* steps, unsigned char* block) {
    const int fd = open(name, O_RDWR | O_CLOEXEC);
    if (fd < 0) fail("cannot open", name);
    if (steps->read) {
        overwrite_read_blocks(fd, name, block);
    } else {
        overwrite_by_size(fd, name, block);
    }
    if (steps->commit && fdatasync(fd) != 0) fail("cannot commit", name);
    if (close(fd) != 0) fail("cannot close", name);
    if (steps->delete &&unlink(name) != 0) fail("cannot delete", name);
}

int main(int argc, char** argv) {
    struct Steps steps = {1, 1, 1};
    int first = 1;
    for (; first < argc && strncmp(argv[first], "--skip=", 7) == 0; ++first) {
        const char* step = argv[first] + 7;
        if (strcmp(step, "read") == 0) {
            steps.read = 0;
        } else if (strcmp(step, "commit") == 0) {
            steps.commit = 0;
        } else if (strcmp(step, "delete") == 0) {
            steps.delete = 0;
        } else {
            fprintf(stderr, "purge_floor: no step %s\n", step);
            return 2;
        }
    }
    if (first == argc) {
        fprintf(stderr, "usage: %s [--skip=read|commit|delete]... FILE...\n", argv[0]);
        return 2;
    }
    /* Allocated once, as the program's transfer buffer is. */
    static unsigned char block[kBlockBytes];
    for (int i = first; i < argc; ++i) purge(argv[i], &steps, block);
    return 0;
}
