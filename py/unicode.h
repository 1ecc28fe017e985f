// Character classes of ASCII characters and UTF-8 helpers.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint32_t unichar;

bool unichar_isspace(unichar c);
bool unichar_isalpha(unichar c);
bool unichar_isprint(unichar c);
bool unichar_isdigit(unichar c);
bool unichar_isxdigit(unichar c);
bool unichar_isident(unichar c);
bool unichar_isalnum(unichar c);
bool unichar_isupper(unichar c);
bool unichar_islower(unichar c);
unichar unichar_tolower(unichar c);
unichar unichar_toupper(unichar c);
// 0-9 for digits, 10 upward for letters of either case.
size_t unichar_xdigit_value(unichar c);

unichar utf8_get_char(const uint8_t *s);
const uint8_t *utf8_next_char(const uint8_t *s);
// Number of bytes that are not continuation bytes.
size_t utf8_charlen(const uint8_t *str, size_t len);
// Code-point index of the byte position ptr within the text starting at s.
size_t utf8_ptr_to_index(const uint8_t *s, const uint8_t *ptr);
bool utf8_check(const uint8_t *p, size_t len);
// UTF-8 as the standard defines it: shortest forms only, no surrogates,
// nothing above U+10FFFF. Used where text comes from outside (JSON, MessagePack).
bool utf8_check_strict(const uint8_t *p, size_t len);
// Writes the UTF-8 form of c (1 to 4 bytes, surrogates encoded like any other
// value) into out; returns the number of bytes.
size_t utf8_encode(unichar c, char *out);
// Bytes of the character whose lead byte is b (1 for ASCII and stray bytes).
static inline size_t utf8_lead_size(uint8_t b) { return b < 0xc0 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4; }
#define UTF8_IS_NONASCII(ch) ((ch) & 0x80)
#define UTF8_IS_CONT(ch) (((ch) & 0xc0) == 0x80)
