#pragma once
// The iconv binding of the charset layer: the C library's iconv, bound once
// for the process, with open, whole-buffer conversion and close.
//
// Binding and unbinding are serialised by one lock; conversions read the
// binding without it. Every call into iconv runs under the C.UTF-8 locale for
// its thread, so that transliteration does not depend on the user's locale.
#include <iconv.h>

#include <string>
#include <string_view>

namespace quil {

// The descriptor of no conversion.
inline const iconv_t IconvNone = reinterpret_cast<iconv_t>(-1);

// Binds the library if needed; true when it is bound.
bool InitIconvInterface();
// Unbinds; always true.
bool DestroyIconvInterface();
bool IsIconvloaded();

// A conversion descriptor, or IconvNone when the binding is missing or iconv
// refuses either name.
iconv_t WendoIconvOpen(std::string_view ToCode, std::string_view FromCode);
// The target gets "//IGNORE//TRANSLIT": characters it lacks are
// transliterated, and what cannot be is dropped.
iconv_t WendoIconvOpenTranslit(std::string_view ToCode, std::string_view FromCode);
// The target gets "//IGNORE": characters it lacks are dropped.
iconv_t WendoIconvOpenIgnore(std::string_view ToCode, std::string_view FromCode);
// Converts the whole of InBuf into OutBuf and returns the count of input bytes
// consumed. Input iconv skips or cannot finish (a truncated sequence at the
// end) is missing from OutBuf. The conversion ends in the target's initial
// shift state, so the output of a stateful charset is complete by itself.
// Without the binding OutBuf is '' and the result 0.
int WendoIconv(iconv_t Descriptor, std::string_view InBuf, std::string& OutBuf);
// Closes the descriptor and sets it to IconvNone; 0 for IconvNone.
int WendoIconvClose(iconv_t& Descriptor);

}  // namespace quil
