/* A library the tests preload into a program to stop or delay it at chosen file calls, counted
 * across the whole process:
 *   FILE_FAULTS_KILL_AT=N        SIGKILL before the N-th call that renames, links or removes a
 *                                file or folder (rename, renameat, renameat2, link, linkat,
 *                                unlink, unlinkat, remove, rmdir);
 *   FILE_FAULTS_COUNT_TO=path    that count written to `path` when the program exits;
 *   FILE_FAULTS_NO_LINKS=1       link and linkat fail with EPERM, as on FAT and exFAT;
 *   FILE_FAULTS_NO_LOCKS=1       file locks (fcntl's F_OFD_SETLK and F_OFD_SETLKW) fail with ENOLCK,
 *                                as on a network folder without a lock service;
 *   FILE_FAULTS_DELAY_LOCK_MS=M  M ms of sleep before the first file lock;
 *   FILE_FAULTS_DELAY_OPEN_MS=M  M ms of sleep before the first open of a path that holds
 *                                FILE_FAULTS_OPEN_PATH (open, openat and fopen, 64-bit forms too).
 * Built without the sanitizers, so it loads into programs with and without them. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static atomic_long changes;
static atomic_int locked_once, opened_once;

static long number_from(const char* name) {
    const char* value = getenv(name);
    return value ? atol(value) : 0;
}

static void sleep_ms(long ms) {
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {}
}

static void before_change(void) {
    const long taken = atomic_fetch_add(&changes, 1) + 1;
    if (taken == number_from("FILE_FAULTS_KILL_AT")) raise(SIGKILL);
}

static void before_lock(void) {
    if (atomic_exchange(&locked_once, 1) == 0) sleep_ms(number_from("FILE_FAULTS_DELAY_LOCK_MS"));
}

static void before_open(const char* path) {
    const char* watched = getenv("FILE_FAULTS_OPEN_PATH");
    if (!watched || !path || !strstr(path, watched)) return;
    if (atomic_exchange(&opened_once, 1) == 0) sleep_ms(number_from("FILE_FAULTS_DELAY_OPEN_MS"));
}

__attribute__((destructor)) static void write_count(void) {
    const char* path = getenv("FILE_FAULTS_COUNT_TO");
    if (!path) return;
    FILE* (*real_fopen)(const char*, const char*) = dlsym(RTLD_NEXT, "fopen");
    FILE* out = real_fopen(path, "w");
    if (!out) return;
    fprintf(out, "%ld\n", atomic_load(&changes));
    fclose(out);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

int rename(const char* from, const char* to) {
    before_change();
    return NEXT(rename)(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    before_change();
    return NEXT(renameat)(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    before_change();
    return NEXT(renameat2)(from_dir, from, to_dir, to, flags);
}

static int refused(const char* setting, int error) {
    if (number_from(setting) == 0) return 0;
    errno = error;
    return 1;
}

int link(const char* from, const char* to) {
    before_change();
    if (refused("FILE_FAULTS_NO_LINKS", EPERM)) return -1;
    return NEXT(link)(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    before_change();
    if (refused("FILE_FAULTS_NO_LINKS", EPERM)) return -1;
    return NEXT(linkat)(from_dir, from, to_dir, to, flags);
}

int unlink(const char* path) {
    before_change();
    return NEXT(unlink)(path);
}

int unlinkat(int dir, const char* path, int flags) {
    before_change();
    return NEXT(unlinkat)(dir, path, flags);
}

int remove(const char* path) {
    before_change();
    return NEXT(remove)(path);
}

int rmdir(const char* path) {
    before_change();
    return NEXT(rmdir)(path);
}

/* Whether a file lock call goes on to the system; sets errno when it does not. */
static int lock_goes_on(int command) {
    if (command != F_OFD_SETLK && command != F_OFD_SETLKW) return 1;
    before_lock();
    return !refused("FILE_FAULTS_NO_LOCKS", ENOLCK);
}

/* The third argument, an int or a pointer by the command, is passed on as it came: the calling
 * convention puts both in one register. */
#define FCNTL(name)                                            \
    int name(int descriptor, int command, ...) {               \
        va_list arguments;                                     \
        va_start(arguments, command);                          \
        void* argument = va_arg(arguments, void*);             \
        va_end(arguments);                                     \
        if (!lock_goes_on(command)) return -1;                 \
        return NEXT(name)(descriptor, command, argument);       \
    }

FCNTL(fcntl)
FCNTL(fcntl64)

/* The mode is read only where the call takes one. */
static mode_t mode_of(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

/* Declares `mode`: the optional argument of an open call behind `flags`. */
#define READ_MODE(flags)                           \
    va_list arguments;                             \
    va_start(arguments, flags);                    \
    const mode_t mode = mode_of(flags, arguments); \
    va_end(arguments)

int open(const char* path, int flags, ...) {
    READ_MODE(flags);
    before_open(path);
    return NEXT(open)(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    READ_MODE(flags);
    before_open(path);
    return NEXT(open64)(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    READ_MODE(flags);
    before_open(path);
    return NEXT(openat)(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    READ_MODE(flags);
    before_open(path);
    return NEXT(openat64)(dir, path, flags, mode);
}

FILE* fopen(const char* path, const char* how) {
    before_open(path);
    return NEXT(fopen)(path, how);
}

FILE* fopen64(const char* path, const char* how) {
    before_open(path);
    return NEXT(fopen64)(path, how);
}
