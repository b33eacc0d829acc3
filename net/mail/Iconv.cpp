#include "net/mail/Iconv.h"

#include <locale.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

namespace quil {

namespace {

using TIconvOpen = iconv_t (*)(const char*, const char*);
using TIconv = size_t (*)(iconv_t, char**, size_t*, char**, size_t*);
using TIconvClose = int (*)(iconv_t);
using TIconvCtl = int (*)(iconv_t, int, void*);

// Guards binding and unbinding. Conversions read the entries without it, so
// the entries are atomic: a conversion racing an unbinding sees either the
// bound entry or none.
std::mutex IconvCS;
std::atomic<bool> Iconvloaded{false};
std::atomic<TIconvOpen> iconv_open_entry{nullptr};
std::atomic<TIconv> iconv_entry{nullptr};
std::atomic<TIconvClose> iconv_close_entry{nullptr};
// The C library has no iconvctl: this entry stays empty, and nothing calls it.
std::atomic<TIconvCtl> iconvctl_entry{nullptr};

// Runs the calling thread under C.UTF-8 while it lives. iconv reads the
// transliteration rules of the thread's locale at each call, and the user's
// locale must not decide what "//TRANSLIT" writes.
class TIconvLocale {
public:
  TIconvLocale() : FSaved(Fixed() ? uselocale(Fixed()) : locale_t{}) {}
  ~TIconvLocale() {
    if (FSaved) uselocale(FSaved);
  }
  TIconvLocale(const TIconvLocale&) = delete;
  TIconvLocale& operator=(const TIconvLocale&) = delete;

private:
  // Made once and kept for the life of the process; none when the system
  // lacks C.UTF-8, and then the thread's own locale serves.
  static locale_t Fixed() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t{});
    return locale;
  }
  locale_t FSaved;
};

// One iconv call (a flush when In is null), growing OutBuf while iconv finds
// it full. Written counts the bytes of OutBuf in use.
void CallIconv(TIconv conv, iconv_t Descriptor, char** In, size_t* InLeft, std::string& OutBuf, size_t& Written) {
  for (;;) {
    char* out = OutBuf.data() + Written;
    size_t outLeft = OutBuf.size() - Written;
    const size_t result = conv(Descriptor, In, InLeft, &out, &outLeft);
    Written = static_cast<size_t>(out - OutBuf.data());
    if (result != static_cast<size_t>(-1) || errno != E2BIG) return;
    OutBuf.resize(OutBuf.size() * 2 + 16);
  }
}

iconv_t OpenWithSuffix(std::string_view ToCode, std::string_view FromCode, std::string_view Suffix) {
  std::string to(ToCode);
  to += Suffix;
  return WendoIconvOpen(to, FromCode);
}

// Unbinds when the program ends.
struct TIconvUnbinder {
  ~TIconvUnbinder() { DestroyIconvInterface(); }
} IconvUnbinder;

}  // namespace

bool InitIconvInterface() {
  std::lock_guard lock(IconvCS);
  if (Iconvloaded) return true;
  iconv_open_entry = &::iconv_open;
  iconv_entry = &::iconv;
  iconv_close_entry = &::iconv_close;
  Iconvloaded = true;
  return true;
}

bool DestroyIconvInterface() {
  std::lock_guard lock(IconvCS);
  Iconvloaded = false;
  iconv_open_entry = nullptr;
  iconv_entry = nullptr;
  iconv_close_entry = nullptr;
  iconvctl_entry = nullptr;
  return true;
}

bool IsIconvloaded() { return Iconvloaded; }

iconv_t WendoIconvOpen(std::string_view ToCode, std::string_view FromCode) {
  if (!InitIconvInterface()) return IconvNone;
  const TIconvOpen open = iconv_open_entry;
  if (!open) return IconvNone;
  TIconvLocale locale;
  return open(std::string(ToCode).c_str(), std::string(FromCode).c_str());
}

iconv_t WendoIconvOpenTranslit(std::string_view ToCode, std::string_view FromCode) {
  return OpenWithSuffix(ToCode, FromCode, "//IGNORE//TRANSLIT");
}

iconv_t WendoIconvOpenIgnore(std::string_view ToCode, std::string_view FromCode) {
  return OpenWithSuffix(ToCode, FromCode, "//IGNORE");
}

int WendoIconv(iconv_t Descriptor, std::string_view InBuf, std::string& OutBuf) {
  const TIconv conv = iconv_entry;
  if (!Iconvloaded || !conv) {
    OutBuf.clear();
    return 0;
  }
  TIconvLocale locale;
  OutBuf.assign(InBuf.size() * 4, '\0');
  size_t written = 0;
  char* in = const_cast<char*>(InBuf.data());
  size_t inLeft = InBuf.size();
  // One call over the whole input: skipped and unfinished input is simply
  // missing from the output.
  CallIconv(conv, Descriptor, &in, &inLeft, OutBuf, written);
  // Back to the initial shift state: a stateful charset (ISO-2022-JP, say)
  // writes its closing escape here; stateless ones write nothing.
  CallIconv(conv, Descriptor, nullptr, nullptr, OutBuf, written);
  OutBuf.resize(written);
  return static_cast<int>(InBuf.size() - inLeft);
}

int WendoIconvClose(iconv_t& Descriptor) {
  if (Descriptor == IconvNone) return 0;
  const TIconvClose close = iconv_close_entry;
  const int result = Iconvloaded && close ? close(Descriptor) : -1;
  Descriptor = IconvNone;
  return result;
}

}  // namespace quil
