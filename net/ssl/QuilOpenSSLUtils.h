#pragma once
// PEM helpers and the text of OpenSSL's last error, over the certificate
// binding.
#include <string>
#include <string_view>

namespace quil {

// "BEGIN" occurs, and "END" at or after it.
bool StringIsPEM(std::string_view Value);
// The DER bytes of the first certificate, RSA or private-key block of a PEM
// text; empty for a text that is not PEM. Header lines of the block (those
// before a blank line) are not part of the data.
std::string ConvertPEMToASN1(std::string_view Value);
// "Error: <code> - <OpenSSL's text>" of the oldest error queued on this
// thread, which is taken off the queue.
std::string GetLastOpenSSLError();
// Releases what the utilities loaded (nothing, unless OpenSSLLoaded is set).
void FreeOpenSSL();
// Set by nothing in the library; FreeOpenSSL clears it.
extern bool OpenSSLLoaded;

}  // namespace quil
