#pragma once
// The certificate selection dialog of the platform's certificate layer,
// shown by this program as a list in a dialog of the UI layer: one line per
// certificate with its subject and validity (the issuer column is one of
// those the caller hides), under the caller's title and text.
namespace quil::app {

// Puts the program's dialog in the certificate layer's place.
void InstalarSeletorDeCertificado();

}  // namespace quil::app
