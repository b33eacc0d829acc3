#pragma once
// The exceptions of the document component, its web services and the NF-e
// layer. They carry only a message.
#include <string>
#include <string_view>

#include "foundation/util/QuilBase.h"
#include "foundation/util/QuilUtilStrings.h"

namespace quil {

class EQuilDFeException : public EQuilException {
public:
  // The message goes through the library's text filter, which keeps it as it is.
  explicit EQuilDFeException(std::string_view Msg) : EQuilException(QuilStr(Msg)) {}
  // The message exactly as given; the integer only tells the overloads apart.
  EQuilDFeException(std::string_view Msg, int /*Dummy*/) : EQuilException(std::string(Msg)) {}
};

// The certificate's private key cannot be used.
class EQuilDFeExceptionNoPrivateKey : public EQuilDFeException {
public:
  using EQuilDFeException::EQuilDFeException;
};

// A web-service request ran out of time.
class EQuilDFeExceptionTimeOut : public EQuilDFeException {
public:
  using EQuilDFeException::EQuilDFeException;
};

class EQuilNFeException : public EQuilDFeException {
public:
  using EQuilDFeException::EQuilDFeException;
};

}  // namespace quil
