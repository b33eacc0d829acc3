#pragma once
// The runtime's exception classes. Every exception of the system derives from
// Exception, whose message is UTF-8 text.
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace quil {

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  ~Exception() override = default;

  const std::string& Message() const noexcept { return FMessage; }
  void SetMessage(std::string message) { FMessage = std::move(message); }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

#define QUIL_DECLARE_EXCEPTION(Name, Parent) \
  class Name : public Parent {               \
  public:                                    \
    using Parent::Parent;                    \
  };

QUIL_DECLARE_EXCEPTION(EConvertError, Exception)
QUIL_DECLARE_EXCEPTION(EListError, Exception)
QUIL_DECLARE_EXCEPTION(EStringListError, EListError)
QUIL_DECLARE_EXCEPTION(EArgumentException, Exception)
QUIL_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException)
QUIL_DECLARE_EXCEPTION(EInvalidOperation, Exception)
QUIL_DECLARE_EXCEPTION(EStreamError, Exception)
QUIL_DECLARE_EXCEPTION(EFileStreamError, EStreamError)
QUIL_DECLARE_EXCEPTION(EFOpenError, EFileStreamError)
QUIL_DECLARE_EXCEPTION(EFCreateError, EFileStreamError)
QUIL_DECLARE_EXCEPTION(EReadError, EStreamError)
QUIL_DECLARE_EXCEPTION(EWriteError, EStreamError)
QUIL_DECLARE_EXCEPTION(EInOutError, Exception)
QUIL_DECLARE_EXCEPTION(EVariantError, Exception)
QUIL_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError)
QUIL_DECLARE_EXCEPTION(EVariantInvalidOpError, EVariantError)
QUIL_DECLARE_EXCEPTION(EVariantOverflowError, EVariantError)
QUIL_DECLARE_EXCEPTION(EVariantBadIndexError, EVariantError)
QUIL_DECLARE_EXCEPTION(EVariantInvalidArgError, EVariantError)
QUIL_DECLARE_EXCEPTION(EVariantArrayCreateError, EVariantError)
QUIL_DECLARE_EXCEPTION(EVariantInvalidNullOpError, EVariantError)
QUIL_DECLARE_EXCEPTION(EIntOverflow, Exception)
QUIL_DECLARE_EXCEPTION(EDivByZero, Exception)
QUIL_DECLARE_EXCEPTION(EZeroDivide, Exception)
QUIL_DECLARE_EXCEPTION(EOverflow, Exception)
QUIL_DECLARE_EXCEPTION(EInvalidOp, Exception)
QUIL_DECLARE_EXCEPTION(EInvalidCast, Exception)
QUIL_DECLARE_EXCEPTION(EAccessViolation, Exception)
// A call to the operating system failed: "System Error.  Code: <n>." and
// the system's text on the next line.
QUIL_DECLARE_EXCEPTION(EOSError, Exception)
QUIL_DECLARE_EXCEPTION(EPropertyError, Exception)
QUIL_DECLARE_EXCEPTION(EPropertyConvertError, Exception)
// More memory asked for than may be had: raised instead of asking where the
// size comes from outside, and in place of the standard library's allocation
// failures where those must not reach the host.
QUIL_DECLARE_EXCEPTION(EOutOfMemory, Exception)
inline constexpr std::string_view SOutOfMemory = "Out of memory";
// Compression layer: zlib failures and unreadable zip archives.
QUIL_DECLARE_EXCEPTION(EZLibError, Exception)
QUIL_DECLARE_EXCEPTION(EZCompressionError, EZLibError)
QUIL_DECLARE_EXCEPTION(EZDecompressionError, EZLibError)
// Decompressed data grew past the limit its caller set.
QUIL_DECLARE_EXCEPTION(EZLimitExceeded, EZDecompressionError)
// Decompressed data whose check value (CRC-32, Adler-32) or size differs
// from the one its framing carries: the data is damaged.
QUIL_DECLARE_EXCEPTION(EZCheckError, EZDecompressionError)
QUIL_DECLARE_EXCEPTION(EZipException, Exception)

// The lists' bounds check: EListError "List index out of bounds (<Index>)"
// unless 0 <= Index < Limit.
inline void CheckListIndex(int Index, int Limit) {
  if (Index < 0 || Index >= Limit) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

// Silent exception: ends an operation without a message box.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
  using Exception::Exception;
};

}  // namespace quil
