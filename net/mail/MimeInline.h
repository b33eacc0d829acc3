#pragma once
// Header words: header texts holding characters outside plain ASCII, or
// characters special in mail headers, become encoded words in their
// quoted-printable form ("=?charset?Q?text?="); encoded words of both forms
// (B and Q) are decoded back into the local charset; mail addresses get an
// encoded display name.
//
// Texts are bytes of the local charset, the one the callers name (the process
// code page or the mail component's charset). Nothing here raises.
#include <string>
#include <string_view>

#include "net/mail/MimeChar.h"

namespace quil {

// True when Value holds a control byte, a byte at or above 0x7F, or one of
// the MIME specials other than '_'.
bool NeedInline(std::string_view Value);
// Value converted from CP to MimeP as encoded words, split at blanks once a
// word passes 32 characters.
std::string InlineEncode(std::string_view Value, TMimeChar CP, TMimeChar MimeP);
// InlineEncode(Value, FromCP, CP) when Value needs it, else Value.
std::string InlineCodeEx2(std::string_view Value, TMimeChar FromCP, TMimeChar CP);
// 'Name <box>' as '"<encoded name>" <box>'; a bare address as itself.
std::string InlineEmailEx2(std::string_view Value, TMimeChar FromCP, TMimeChar CP);
// Every encoded word of Value decoded into CP; blanks between two encoded
// words vanish. An encoded word without its end stops the decoding and leaves
// the rest as written.
std::string InlineDecode(std::string_view Value, TMimeChar CP);

// The 1-based position of the '?' that closes the encoded word whose '=?'
// starts at Start; 0 when there is none.
int SearchEndInline(std::string_view Value, int Start);

}  // namespace quil
