// Build configuration of the interpreter core: every switch and limit in one
// place. The port's ovconfigport.h sets the board's values first.
#pragma once

#include "ovconfigport.h"

#ifndef OV_DEBUG
#define OV_DEBUG 0
#endif

#ifndef OV_GC_STRESS
#define OV_GC_STRESS 0
#endif

#define OV_NORETURN_DECL __attribute__((noreturn))

#if OV_DEBUG
OV_NORETURN_DECL void ov_assert_fail(const char *expr, const char *file, int line);
#define OV_ASSERT(e) ((e) ? (void)0 : ov_assert_fail(#e, __FILE__, __LINE__))
#else
#define OV_ASSERT(e) ((void)0)
#endif

// An internal-consistency failure that correct code cannot trip: the
// firmware stops through the platform's abort.
OV_NORETURN_DECL void ov_fatal(const char *msg);

#define OV_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define OV_LIKELY(x) __builtin_expect(!!(x), 1)
#define OV_NORETURN __attribute__((noreturn))

// Entries of the virtual machine's cache of attribute and method lookups,
// 16 bytes each (a power of two).
#ifndef OV_VM_LOOKUP_CACHE_ENTRIES
#define OV_VM_LOOKUP_CACHE_ENTRIES 64
#endif

// Sorts that compute each key once where the key function is pure, and
// compare small integers, floats and strings without the operator: faster,
// for more code, so on for the PC build and off on the board.
#ifndef OV_SORT_FAST_PATHS
#if defined(__i386__) || defined(__x86_64__)
#define OV_SORT_FAST_PATHS 1
#else
#define OV_SORT_FAST_PATHS 0
#endif
#endif

// A 2 KB bit filter of the interned strings in front of their lookup, so
// that making a string that is not interned seldom searches the pools: on
// for the PC build, off on the board, which keeps the RAM.
#ifndef OV_INTERN_FILTER
#if defined(__i386__) || defined(__x86_64__)
#define OV_INTERN_FILTER 1
#else
#define OV_INTERN_FILTER 0
#endif
#endif

// UTF-8 counting and checking four bytes at a time, which pays where
// unaligned word loads are cheap: the PC build.
#ifndef OV_TEXT_WORDS
#if defined(__i386__) || defined(__x86_64__)
#define OV_TEXT_WORDS 1
#else
#define OV_TEXT_WORDS 0
#endif
#endif

// str(), % and str.format make their text in a buffer of this many bytes on
// the machine stack, moving to the heap only when it grows beyond: on the
// PC build; the board (0) keeps its stack and builds in a heap buffer.
#ifndef OV_TEXT_STACK_BYTES
#if defined(__i386__) || defined(__x86_64__)
#define OV_TEXT_STACK_BYTES 64
#else
#define OV_TEXT_STACK_BYTES 0
#endif
#endif
