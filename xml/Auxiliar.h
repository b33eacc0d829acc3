#pragma once
// Free functions of the older text framework: the filter its generator
// applies to field contents, zero padding that keeps the last digits, the
// 44-digit access key (check digit, verdict, and the parts read from it),
// Boolean CPF and CNPJ checks, and a search from an offset for its reader.
//
// They share names and parameters with the foundation's helpers (a padding
// that keeps the first digits, validators that return messages), the DOM
// writers' text filter and the document component's utilities, and differ
// from them in detail; so they live in a namespace of their own.
#include <cstdint>
#include <string>
#include <string_view>

namespace quil::qmt {

// Element content for a text written straight into XML: accents stripped
// (RetirarAcentos), & < > " ' escaped, runs of spaces collapsed
// (RetirarEspacos), line breaks replaced (SubstituirQuebrasLinha), trimmed.
// Every other character is kept as it is.
std::string FiltrarTextoXML(bool RetirarEspacos, std::string_view aTexto, bool RetirarAcentos = true,
                            bool SubstituirQuebrasLinha = true, std::string_view QuebraLinha = ";");

// The LAST tamanho characters of tamanho zeros followed by Numero (so 12345
// with 3 is '345' and -5 with 4 is '00-5'); '' when tamanho <= 0.
std::string IntToStrZero(int32_t Numero, int32_t tamanho);

// The check digit of the key's digits (non-digits dropped). True only for
// exactly 43 digits; a longer key still sets Digito from its first 43, a
// shorter one leaves it 0.
bool GerarDigito(int& Digito, std::string_view chave);
// 44 digits (non-digits dropped) with the right check digit, a known state,
// a month from 01 to 12 and a valid issuer (CPF or CNPJ, as the key's model,
// series and emission type say).
bool ValidarChave(std::string_view chave);
// Four digits whose last two are a month 01..12; the year is not checked.
bool ValidarAAMM(std::string_view AAMM);
bool ValidarCodigoUF(int Codigo);
bool ValidarCNPJ(std::string_view numero);
bool ValidarCPF(std::string_view numero);
bool ValidarNumeros(std::string_view s);

// The 1-based position of the first SubStr in S starting at or after Offset
// (case-sensitive); 0 when there is none. An Offset of 0 counts as 1.
int RetornarPosEx(std::string_view SubStr, std::string_view S, uint32_t Offset = 1);

// Characters 21-22 of the key as given.
std::string ExtrairModeloChaveAcesso(std::string_view AChave);
// From the key's digits: nine digits 23-31 for model "59", else 23-25; 0 when
// they are no number.
int ExtrairSerieChaveAcesso(std::string_view AChave);
// From the key's digits: 0 for model "59", else digit 35 (0 when no digit).
int ExtrairTipoEmissaoChaveAcesso(std::string_view AChave);
// The issuer: for models 55, 65, 57 and 58 the CPF (characters 10-20) or the
// CNPJ (7-20) of the key as given, by EmitenteCPF; for any other model
// digits 7-20 of the key's digits.
std::string ExtrairCNPJCPFChaveAcesso(std::string_view AChave);
// Whether a key's issuer is a CPF: NF-e and NFC-e (55, 65) in emission type 3
// when the key's 30th digit (Indicador) is 2, otherwise in series 910 to 969;
// model 57 in emission type 3; model 58 in series 920 to 969. Any other
// model has a CNPJ.
bool EmitenteCPF(int Modelo, int Serie, int TipoEmissao, int Indicador);

}  // namespace quil::qmt
