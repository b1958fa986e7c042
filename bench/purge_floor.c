// SPDX-License-Identifier: GPL-3.0-or-later
/* The floor of the purge's shape: the status of every file named is read
 * first, as the program's directory search reads it before the purge starts;
 * then for each file, open it for reading and writing, per 32 KiB block
 * read, fill, seek back and write; one fdatasync, close, delete. Plain system
 * calls and nothing else, so that its time is what the shape itself costs on
 * a disk.
 *
 *   purge_floor [--skip=read|commit|delete]... [--in-flight=N] FILE...
 *
 * Each --skip drops one step, so that the difference to the full loop is what
 * that step costs: without the read the blocks are written from the file's
 * size, with no seek back; without the commit the data may never leave the
 * cache; without the delete the file stays, overwritten. --in-flight=N
 * purges N files at a time, each in its own thread, in the same order of
 * steps, so that their commits overlap: what several files in flight can
 * gain on the disk. */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kBlockBytes = 32768, kMostInFlight = 64 };

struct Steps {
    int read;
    int commit;
    int delete;
};

/* The files and the next one that a thread takes. */
struct Work {
    char** names;
    int count;
    atomic_int next;
    struct Steps steps;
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

static void* purge_files(void* argument) {
    struct Work* work = argument;
    /* Allocated once per thread, as the program's transfer buffer is. */
    unsigned char* block = malloc(kBlockBytes);
    if (block == NULL) fail("cannot allocate", "a block");
    for (int i; (i = atomic_fetch_add(&work->next, 1)) < work->count;) {
        purge(work->names[i], &work->steps, block);
    }
    free(block);
    return NULL;
}

int main(int argc, char** argv) {
    struct Work work = {.steps = {1, 1, 1}};
    int in_flight = 1;
    int first = 1;
    for (; first < argc && strncmp(argv[first], "--", 2) == 0; ++first) {
        const char* option = argv[first];
        if (strcmp(option, "--skip=read") == 0) {
            work.steps.read = 0;
        } else if (strcmp(option, "--skip=commit") == 0) {
            work.steps.commit = 0;
        } else if (strcmp(option, "--skip=delete") == 0) {
            work.steps.delete = 0;
        } else if (strncmp(option, "--in-flight=", 12) == 0) {
            in_flight = atoi(option + 12);
            if (in_flight < 1 || in_flight > kMostInFlight) {
                fprintf(stderr, "purge_floor: in flight: 1 to %d files\n", kMostInFlight);
                return 2;
            }
        } else {
            fprintf(stderr, "purge_floor: no option %s\n", option);
            return 2;
        }
    }
    if (first == argc) {
        fprintf(stderr, "usage: %s [--skip=read|commit|delete]... [--in-flight=N] FILE...\n",
                argv[0]);
        return 2;
    }
    work.names = argv + first;
    work.count = argc - first;
    for (int i = 0; i < work.count; ++i) {
        struct stat status;
        if (fstatat(AT_FDCWD, work.names[i], &status, AT_SYMLINK_NOFOLLOW) != 0) {
            fail("cannot stat", work.names[i]);
        }
    }
    if (in_flight == 1) {
        purge_files(&work);
        return 0;
    }
    pthread_t threads[kMostInFlight];
    for (int i = 0; i < in_flight; ++i) {
        if (pthread_create(&threads[i], NULL, purge_files, &work) != 0) {
            fail("cannot start", "a thread");
        }
    }
    for (int i = 0; i < in_flight; ++i) pthread_join(threads[i], NULL);
    return 0;
}
