/*
 * Binds libxml2 at run time and offers its functions under the same names in this namespace. A
 * wrapper asks Entry for its pointer, which loads the library on first use, fills the Entries
 * table symbol by symbol and runs the start-up calls; a pointer that cannot be had turns into
 * null, -1 or no action. The parsing wrappers also filter the options, switch off the thread's
 * parser defaults and mark the thread, so that files libxml2 opens meanwhile come through
 * LoadFileOneWay. Loading and unloading share one mutex and one atomic flag, and a static object
 * unloads at program end.
 */
#include "xml/QuilLibXml2.h"

#include <dlfcn.h>
#include <libxml/xmlIO.h>
#include <link.h>

#include <cerrno>
#include <limits>
#include <utility>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/FileReading.h"

namespace quil {

// Directory the library is opened from; empty leaves the search to the dynamic loader. Set it
// before the first wrapper call, since a loaded library is not opened again.
std::string LibXml2Path;
// Makes GetProcAddr note the symbols it does not find.
bool LibXml2LoadVerbose = false;
// Names of missing symbols, one a line with CR LF, from the latest binding.
std::string LibXml2UnavailableFunctions;
void* LibXml2Handle = nullptr;
// Where the dynamic loader really found the library. Unloading leaves it as it is; it is emptied
// at program end.
std::string LibXml2File;
// Raised after the table is complete. A thread that reads true with acquire therefore sees the
// filled slots without taking the lock.
std::atomic<bool> LibXml2Loaded{false};
// Held while loading and unloading, not during calls into libxml2. It is recursive, so a thread
// that already holds it can still call a wrapper that has to load.
std::recursive_mutex LibXML2CS;

namespace {

// Slots are null until bound, and a symbol the loaded library lacks stays null afterwards.
TLibXml2EntryPoints Entries;

// Name and slot of every entry point, in binding order.
struct TEntrySlot {
  const char* Name;
  void** Slot;
};

// Views a function pointer member as a plain void* slot, so that one loop can fill members of
// different types. This relies on both kinds of pointer having the same size, as dlsym does.
template <class F>
void** SlotOf(F& field) {
  return reinterpret_cast<void**>(&field);
}

// The member's name is also the symbol looked up, so a member must be spelled exactly as libxml2
// exports it.
#define QUIL_SLOT(field) \
  TEntrySlot { #field, SlotOf(Entries.field) }
// For members whose symbol has another name: the "__" functions return the address of a per-thread
// setting, which is why their wrappers write through *f().
#define QUIL_SLOT_NAMED(name, field) \
  TEntrySlot { name, SlotOf(Entries.field) }

const TEntrySlot EntrySlots[] = {
    QUIL_SLOT(xmlInitCharEncodingHandlers),
    QUIL_SLOT(xmlInitGlobals),
    QUIL_SLOT(xmlInitThreads),
    QUIL_SLOT(xmlInitParser),
    QUIL_SLOT(xmlCleanupParser),
    QUIL_SLOT(xmlCleanupThreads),
    QUIL_SLOT(xmlParseDoc),
    QUIL_SLOT(xmlParseFile),
    QUIL_SLOT(xmlNewDoc),
    QUIL_SLOT(xmlSaveDoc),
    QUIL_SLOT(xmlSaveClose),
    QUIL_SLOT(xmlSaveToFilename),
    QUIL_SLOT(xmlDocGetRootElement),
    QUIL_SLOT(xmlDocSetRootElement),
    QUIL_SLOT(xmlDocCopyNode),
    QUIL_SLOT(xmlNewDocNode),
    QUIL_SLOT(xmlNewCDataBlock),
    QUIL_SLOT(xmlDocDumpMemory),
    QUIL_SLOT(xmlAddChild),
    QUIL_SLOT(xmlAddChildList),
    QUIL_SLOT(xmlC14NDocDumpMemory),
    QUIL_SLOT(xmlCopyNode),
    QUIL_SLOT(xmlNodeGetContent),
    QUIL_SLOT(xmlNodeSetContent),
    QUIL_SLOT(xmlNodeAddContent),
    QUIL_SLOT(xmlNodeSetName),
    QUIL_SLOT(xmlNewNs),
    QUIL_SLOT(xmlSetNs),
    QUIL_SLOT(xmlGetNoNsProp),
    QUIL_SLOT(xmlFreeNs),
    QUIL_SLOT(xmlSetProp),
    QUIL_SLOT(xmlRemoveProp),
    QUIL_SLOT(xmlUnsetNsProp),
    QUIL_SLOT(xmlUnlinkNode),
    QUIL_SLOT(xmlReadMemory),
    QUIL_SLOT(xmlFreeNode),
    QUIL_SLOT(xmlFreeDoc),
    QUIL_SLOT(xmlSchemaNewParserCtxt),
    QUIL_SLOT(xmlSchemaParse),
    QUIL_SLOT(xmlSchemaNewValidCtxt),
    QUIL_SLOT(xmlSchemaValidateDoc),
    QUIL_SLOT(xmlSchemaFreeParserCtxt),
    QUIL_SLOT(xmlSchemaFreeValidCtxt),
    QUIL_SLOT(xmlSchemaFree),
    QUIL_SLOT(xmlBufferCreate),
    QUIL_SLOT(xmlSaveToBuffer),
    QUIL_SLOT(xmlNodeDump),
    QUIL_SLOT(xmlBufferFree),
    QUIL_SLOT(xmlGetLastError),
    QUIL_SLOT(xmlSubstituteEntitiesDefault),
    QUIL_SLOT(xmlFree),
    QUIL_SLOT_NAMED("__xmlLoadExtDtdDefaultValue", xmlLoadExtDtdDefaultValue),
    QUIL_SLOT_NAMED("__xmlIndentTreeOutput", xmlIndentTreeOutput),
    QUIL_SLOT_NAMED("__xmlSaveNoEmptyTags", xmlSaveNoEmptyTags),
    QUIL_SLOT(xmlGetDocEntity),
    QUIL_SLOT(xmlC14NExecute),
    QUIL_SLOT(xmlOutputBufferCreateIO),
    QUIL_SLOT(xmlOutputBufferClose),
    QUIL_SLOT(xmlResetLastError),
    QUIL_SLOT(xmlSchemaNewDocParserCtxt),
    QUIL_SLOT(xmlSchemaSetParserStructuredErrors),
    QUIL_SLOT(xmlSchemaSetValidStructuredErrors),
    QUIL_SLOT(xmlNewCharRef),
    QUIL_SLOT(xmlNewDocTextLen),
    QUIL_SLOT(xmlAddNextSibling),
    QUIL_SLOT(xmlNewParserCtxt),
    QUIL_SLOT(xmlCtxtReadIO),
    QUIL_SLOT(xmlFreeParserCtxt),
};

#undef QUIL_SLOT
#undef QUIL_SLOT_NAMED

constexpr int EntryCount = static_cast<int>(std::size(EntrySlots));
// Adding or removing a slot has to be a deliberate change of this number too.
static_assert(EntryCount == 68);

// Fills a static array, so the pointer stays good for the whole program. The one call comes from a
// static initialiser, which keeps two threads from filling it at once.
const char* const* BuildNames() {
  static const char* names[EntryCount];
  for (int i = 0; i < EntryCount; ++i) names[i] = EntrySlots[i].Name;
  return names;
}

// The entry point of a wrapper, or null when the binding is not ready.
template <class F>
F Entry(F TLibXml2EntryPoints::*Field) {
  // A failed load is not remembered: the next wrapper call tries to open the library again. Once
  // loaded, the cost is one atomic read.
  return InitLibXml2Interface() ? Entries.*Field : nullptr;
}

// What libxml2 loaded files with before the library took over.
xmlExternalEntityLoader gEarlierLoader = nullptr;

// The library's own parses running in this thread: the loader below is the
// library's for them alone. libxml2 has one loader for the whole process,
// and the program around the library reads its own documents its own way.
thread_local int tLibraryReads = 0;

// Put on the stack around a libxml2 call that may open files. It counts instead of setting a flag,
// so an inner parse that ends does not take the mark from the outer one. A copy would count down
// twice, hence no copying.
class TLibraryReads {
public:
  TLibraryReads() { ++tLibraryReads; }
  ~TLibraryReads() { --tLibraryReads; }
  TLibraryReads(const TLibraryReads&) = delete;
  TLibraryReads& operator=(const TLibraryReads&) = delete;
};

// The file a location names, when it names a local one: a path, or a
// "file:" address (of no host but localhost).
bool LocalFile(std::string_view Location, std::string& Path) {
  for (const std::string_view scheme : {"file://localhost/", "file:///", "file:/"}) {
    if (Location.size() > scheme.size() && Location.substr(0, scheme.size()) == scheme) {
      Path = "/" + std::string(Location.substr(scheme.size()));
      return true;
    }
  }
  const size_t colon = Location.find(':');
  const size_t slash = Location.find('/');
  // A colon before the first slash marks an address with a scheme, such as "http:". In
  // "dir/a:b.xsd" the slash comes first, so that is a path.
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) return false;
  Path = std::string(Location);
  return true;
}

// The files libxml2 reads by itself in the library's parses (the files a
// schema of the configuration includes or imports) are read as every file
// the configuration names is: through a link at the name, only a regular
// file, a fifo never waited on, within the bound; libxml2 is handed the
// bytes. A name that reads nothing may name a file with %XX escapes, as
// libxml2 would read it. Other addresses, and every load of the program
// around the library, go to the loader that was there before, which the
// library's parse options keep off the network.
xmlParserInputPtr LoadFileOneWay(const char* URL, const char* ID, xmlParserCtxtPtr Context) {
  std::string path;
  // The loader is installed for the whole process, so each call decides by the thread's mark
  // whether the library's own reading applies.
  if (tLibraryReads == 0 || URL == nullptr || !LocalFile(URL, path))
    return gEarlierLoader != nullptr ? gEarlierLoader(URL, ID, Context) : nullptr;
  // No exception may pass through libxml2's C frames; any failure becomes null, which libxml2
  // takes as a file that could not be loaded.
  try {
    std::string bytes;
    TFileError error;
    // Bounded by the largest int, because the buffer call below takes its size as an int.
    bool read = TryReadFileBytes(path, bytes, error, std::numeric_limits<int>::max());
    // The name is tried as written first, so a file really called "a%20b.xsd" wins over "a b.xsd".
    // Decoding is tried when no such file exists, not after other errors.
    if (!read && error.Code == ENOENT && path.find('%') != std::string::npos)
      read = TryReadFileBytes(DecodePercentEscapes(path), bytes, error, std::numeric_limits<int>::max());
    if (!read) return nullptr;
    // libxml2 copies the bytes into its buffer, so the local string may go when this function
    // returns.
    xmlParserInputBufferPtr buffer =
        ::xmlParserInputBufferCreateMem(bytes.data(), static_cast<int>(bytes.size()), XML_CHAR_ENCODING_NONE);
    if (buffer == nullptr) return nullptr;
    // On success the input owns the buffer and frees it; on failure it is freed here. The file
    // name set below is allocated with xmlStrdup because libxml2 frees it together with the input.
    xmlParserInputPtr input = ::xmlNewIOInputStream(Context, buffer, XML_CHAR_ENCODING_NONE);
    if (input == nullptr) {
      ::xmlFreeParserInputBuffer(buffer);
      return nullptr;
    }
    // Where what it names is found from.
    input->filename = reinterpret_cast<char*>(::xmlStrdup(reinterpret_cast<const xmlChar*>(URL)));
    return input;
  } catch (...) {
    return nullptr;
  }
}

// The unit's end: once, when the program ends.
struct TUnitEnd {
  // UnitEnd is defined after the globals it uses, so it is destroyed before them and the strings
  // and the mutex are still alive here.
  ~TUnitEnd() {
    DestroyLibXml2Interface();
    LibXml2UnavailableFunctions.clear();
    LibXml2File.clear();
    LibXml2Path.clear();
  }
} UnitEnd;

}  // namespace

// Gives the table without loading anything: before InitLibXml2Interface the slots are null.
TLibXml2EntryPoints& LibXml2EntryPoints() { return Entries; }

const char* const* LibXml2EntryPointNames(int& Count) {
  static const char* const* names = BuildNames();
  Count = EntryCount;
  return names;
}

// The flag is tested without the lock for the common case, then again under it, since another
// thread may have finished loading while this one waited. A false result leaves nothing open, and
// the call can be repeated.
bool InitLibXml2Interface() {
  if (LibXml2Loaded.load(std::memory_order_acquire)) return true;
  std::lock_guard lock(LibXML2CS);
  if (LibXml2Loaded.load(std::memory_order_acquire)) return true;
  if (!LoadLibraryLibXml2()) {
    UnloadLibraryLibXml2();
    return false;
  }
  // The slots have to be filled before the start-up calls, which go through them. Each call is
  // tested because a library without that symbol still counts as loaded.
  LoadLibXML2EntryPoints();
  if (Entries.xmlInitCharEncodingHandlers) Entries.xmlInitCharEncodingHandlers();
  if (Entries.xmlInitGlobals) Entries.xmlInitGlobals();
  if (Entries.xmlInitThreads) Entries.xmlInitThreads();
  if (Entries.xmlInitParser) Entries.xmlInitParser();
  // After an unload and a second load the loader is still in place. Storing it as the earlier one
  // would make LoadFileOneWay pass foreign loads to itself without end.
  if (::xmlGetExternalEntityLoader() != LoadFileOneWay) {
    gEarlierLoader = ::xmlGetExternalEntityLoader();
    ::xmlSetExternalEntityLoader(LoadFileOneWay);
  }
  // Last of all, so that no thread takes the fast path before the slots and the loader are ready.
  LibXml2Loaded.store(true, std::memory_order_release);
  return true;
}

// Unlike the wrappers, this does not load the library.
bool LibXml2InterfaceInicializada() { return LibXml2Loaded.load(std::memory_order_acquire); }

// The lock does not cover calls in progress, so no other thread may be using libxml2 now. Does
// nothing when the library is not loaded.
void DestroyLibXml2Interface() {
  if (!LibXml2Loaded.load(std::memory_order_acquire)) return;
  std::lock_guard lock(LibXML2CS);
  if (!LibXml2Loaded.load(std::memory_order_acquire)) return;
  // The cleanup code lives in the library, so it runs first; then the slots are cleared, so that
  // none points into unloaded code; the handle is closed last.
  if (Entries.xmlCleanupParser) Entries.xmlCleanupParser();
  if (Entries.xmlCleanupThreads) Entries.xmlCleanupThreads();
  ClearLibXml2EntryPoints();
  UnloadLibraryLibXml2();
}

void* LoadLib(const std::string& Value) {
  // The slash is added to the global itself, so it happens once: "/opt/xml" becomes "/opt/xml/"
  // and stays so.
  if (!LibXml2Path.empty() && LibXml2Path.back() != '/') LibXml2Path += '/';
  // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL keeps the
  // library's symbols out of the lookups of others.
  return ::dlopen((LibXml2Path + Value).c_str(), RTLD_NOW | RTLD_LOCAL);
}

bool LoadLibraryLibXml2() {
  LibXml2Handle = LoadLib(LibXml2LibName);
  if (LibXml2Handle == nullptr) return false;
  link_map* map = nullptr;
  // For information alone: when the loader gives no name, the load still succeeds and LibXml2File
  // keeps its former value.
  if (::dlinfo(LibXml2Handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
    LibXml2File = map->l_name;
  return true;
}

// Can be called after a failed load or twice, because a null handle is not closed. The flag goes
// down before the code is unmapped.
void UnloadLibraryLibXml2() {
  LibXml2Loaded.store(false, std::memory_order_release);
  if (LibXml2Handle != nullptr) ::dlclose(LibXml2Handle);
  LibXml2Handle = nullptr;
}

// A null Module gives null for any name, just as a missing symbol does.
void* GetProcAddr(void* Module, const char* ProcName) {
  void* address = Module != nullptr ? ::dlsym(Module, ProcName) : nullptr;
  if (address == nullptr && LibXml2LoadVerbose) {
    LibXml2UnavailableFunctions += ProcName;
    LibXml2UnavailableFunctions += "\r\n";
  }
  return address;
}

void LoadLibXML2EntryPoints() {
  // Emptied first, so that a second load does not list the names of the first.
  LibXml2UnavailableFunctions.clear();
  for (const TEntrySlot& entry : EntrySlots) *entry.Slot = GetProcAddr(LibXml2Handle, entry.Name);
}

void ClearLibXml2EntryPoints() {
  for (const TEntrySlot& entry : EntrySlots) *entry.Slot = nullptr;
}

int XmlSafeParseOptions(int Options) {
  // Bits removed whatever the caller asks: entity substitution, the DTD switches, XInclude and the
  // lifting of libxml2's size limits. XML_PARSE_NOENT | XML_PARSE_NOBLANKS is 2 + 256 = 258; 2 is
  // removed and XML_PARSE_NONET, 2048, added, which gives 2304.
  constexpr int unsafe = XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID |
                         XML_PARSE_XINCLUDE | XML_PARSE_HUGE;
  return (Options & ~unsafe) | XML_PARSE_NONET;
}

// --- Wrappers -------------------------------------------------------------------

void xmlCleanupParser() {
  // Goes through Entry like the rest, so it loads the library if need be. The table stays bound
  // afterwards; DestroyLibXml2Interface is what unbinds it.
  if (auto f = Entry(&TLibXml2EntryPoints::xmlCleanupParser)) f();
}
void xmlCleanupThreads() {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlCleanupThreads)) f();
}
int xmlSubstituteEntitiesDefault(int val) {
  // Returns the former setting of this thread, or -1 without the function. Parses made through
  // this namespace switch it off for their duration anyway.
  auto f = Entry(&TLibXml2EntryPoints::xmlSubstituteEntitiesDefault);
  return f ? f(val) : -1;
}

xmlDocPtr xmlParseDoc(const xmlChar* cur) {
  // The entry is a test of presence alone; the parse goes through xmlReadMemory, so that the
  // option filter and the file rules hold here too.
  if (cur == nullptr || Entry(&TLibXml2EntryPoints::xmlParseDoc) == nullptr) return nullptr;
  // The length is taken up to the first zero byte, so cur must be zero-terminated.
  const char* text = reinterpret_cast<const char*>(cur);
  return quil::xmlReadMemory(text, static_cast<int>(std::char_traits<char>::length(text)), nullptr, nullptr,
                             XmlDefaultParseOptions);
}

xmlDocPtr xmlParseFile(const char* filename) {
  if (filename == nullptr || Entry(&TLibXml2EntryPoints::xmlParseFile) == nullptr) return nullptr;
  // The file is read here, not by libxml2. A name that cannot be read gives null, like a text that
  // does not parse.
  std::string bytes;
  try {
    // Read as every file a caller names is: through a link at its name,
    // a regular file only.
    bytes = ReadFileBytes(filename, std::numeric_limits<int>::max());
  } catch (const Exception&) {
    return nullptr;
  }
  // filename goes along as the document's address, from which relative names inside it are
  // resolved.
  return quil::xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), filename, nullptr, XmlDefaultParseOptions);
}

xmlDocPtr xmlNewDoc(const xmlChar* version) {
  auto f = Entry(&TLibXml2EntryPoints::xmlNewDoc);
  return f ? f(version) : nullptr;
}
int xmlSaveDoc(xmlSaveCtxtPtr ctxt, xmlDocPtr doc) {
  auto f = Entry(&TLibXml2EntryPoints::xmlSaveDoc);
  return f ? static_cast<int>(f(ctxt, doc)) : -1;
}
// Writes out what is still buffered and frees ctxt; before this call the output may be incomplete.
int xmlSaveClose(xmlSaveCtxtPtr ctxt) {
  auto f = Entry(&TLibXml2EntryPoints::xmlSaveClose);
  return f ? f(ctxt) : -1;
}
xmlSaveCtxtPtr xmlSaveToFilename(const char* filename, const char* encoding, int options) {
  auto f = Entry(&TLibXml2EntryPoints::xmlSaveToFilename);
  return f ? f(filename, encoding, options) : nullptr;
}
xmlNodePtr xmlDocGetRootElement(const xmlDoc* doc) {
  auto f = Entry(&TLibXml2EntryPoints::xmlDocGetRootElement);
  return f ? f(doc) : nullptr;
}
// Returns the root that was replaced, now outside the document and the caller's to free. Null
// means that there was none, or no function.
xmlNodePtr xmlDocSetRootElement(xmlDocPtr doc, xmlNodePtr root) {
  auto f = Entry(&TLibXml2EntryPoints::xmlDocSetRootElement);
  return f ? f(doc, root) : nullptr;
}
xmlNodePtr xmlDocCopyNode(xmlNodePtr node, xmlDocPtr doc, int extended) {
  auto f = Entry(&TLibXml2EntryPoints::xmlDocCopyNode);
  return f ? f(node, doc, extended) : nullptr;
}
xmlNodePtr xmlCopyNode(xmlNodePtr node, int extended) {
  auto f = Entry(&TLibXml2EntryPoints::xmlCopyNode);
  return f ? f(node, extended) : nullptr;
}
// content may hold entity references, so a literal '&' has to be escaped by the caller.
xmlNodePtr xmlNewDocNode(xmlDocPtr doc, xmlNsPtr ns, const xmlChar* name, const xmlChar* content) {
  auto f = Entry(&TLibXml2EntryPoints::xmlNewDocNode);
  return f ? f(doc, ns, name, content) : nullptr;
}
xmlNodePtr xmlNewCDataBlock(xmlDocPtr doc, const xmlChar* content, int len) {
  auto f = Entry(&TLibXml2EntryPoints::xmlNewCDataBlock);
  return f ? f(doc, content, len) : nullptr;
}
// Without the function *mem and *size are not written, so set them beforehand. The text is
// released with xmlFree.
void xmlDocDumpMemory(xmlDocPtr cur, xmlChar** mem, int* size) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlDocDumpMemory)) f(cur, mem, size);
}
// Adding text next to text may merge the two and free cur, so go on with the returned node.
xmlNodePtr xmlAddChild(xmlNodePtr parent, xmlNodePtr cur) {
  auto f = Entry(&TLibXml2EntryPoints::xmlAddChild);
  return f ? f(parent, cur) : nullptr;
}
xmlNodePtr xmlAddChildList(xmlNodePtr parent, xmlNodePtr cur) {
  auto f = Entry(&TLibXml2EntryPoints::xmlAddChildList);
  return f ? f(parent, cur) : nullptr;
}
// A negative result is an error, and so is the -1 of a missing function, which leaves *doc_txt_ptr
// unwritten. The text is released with xmlFree.
int xmlC14NDocDumpMemory(xmlDocPtr doc, xmlNodeSetPtr nodes, int mode, xmlChar** inclusive_ns_prefixes,
                         int with_comments, xmlChar** doc_txt_ptr) {
  auto f = Entry(&TLibXml2EntryPoints::xmlC14NDocDumpMemory);
  return f ? f(doc, nodes, mode, inclusive_ns_prefixes, with_comments, doc_txt_ptr) : -1;
}
// A new string, released by the caller with xmlFree.
xmlChar* xmlNodeGetContent(const xmlNode* cur) {
  auto f = Entry(&TLibXml2EntryPoints::xmlNodeGetContent);
  return f ? f(cur) : nullptr;
}
xmlEntityPtr xmlGetDocEntity(const xmlDoc* doc, const xmlChar* name) {
  auto f = Entry(&TLibXml2EntryPoints::xmlGetDocEntity);
  return f ? f(doc, name) : nullptr;
}
// Also a new string for xmlFree. Null stands both for an absent attribute and for a missing
// function.
xmlChar* xmlGetNoNsProp(const xmlNode* node, const xmlChar* name) {
  auto f = Entry(&TLibXml2EntryPoints::xmlGetNoNsProp);
  return f ? f(node, name) : nullptr;
}
// Entity references in content are interpreted, so '&' must be escaped here, whereas
// xmlNodeAddContent takes raw text.
void xmlNodeSetContent(xmlNodePtr cur, const xmlChar* content) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlNodeSetContent)) f(cur, content);
}
void xmlNodeAddContent(xmlNodePtr cur, const xmlChar* content) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlNodeAddContent)) f(cur, content);
}
void xmlNodeSetName(xmlNodePtr cur, const xmlChar* name) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlNodeSetName)) f(cur, name);
}
void xmlSetNs(xmlNodePtr node, xmlNsPtr ns) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlSetNs)) f(node, ns);
}
xmlNsPtr xmlNewNs(xmlNodePtr node, const xmlChar* href, const xmlChar* prefix) {
  auto f = Entry(&TLibXml2EntryPoints::xmlNewNs);
  return f ? f(node, href, prefix) : nullptr;
}
xmlAttrPtr xmlSetProp(xmlNodePtr node, const xmlChar* name, const xmlChar* value) {
  auto f = Entry(&TLibXml2EntryPoints::xmlSetProp);
  return f ? f(node, name, value) : nullptr;
}
// For a namespace that no node holds; a node frees the ones declared on it.
void xmlFreeNs(xmlNsPtr cur) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlFreeNs)) f(cur);
}
// Takes the node out of its tree without freeing it, after which the caller owns it.
void xmlUnlinkNode(xmlNodePtr cur) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlUnlinkNode)) f(cur);
}
// Frees the children too but does not detach the node, so call xmlUnlinkNode first when it is in a
// tree.
void xmlFreeNode(xmlNodePtr cur) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlFreeNode)) f(cur);
}
void xmlFreeDoc(xmlDocPtr cur) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlFreeDoc)) f(cur);
}
int xmlRemoveProp(xmlAttrPtr cur) {
  auto f = Entry(&TLibXml2EntryPoints::xmlRemoveProp);
  return f ? f(cur) : -1;
}
int xmlUnsetNsProp(xmlNodePtr node, xmlNsPtr ns, const xmlChar* name) {
  auto f = Entry(&TLibXml2EntryPoints::xmlUnsetNsProp);
  return f ? f(node, ns, name) : -1;
}
namespace {
// libxml2 starts every parser from the thread's default switches and adds
// them to the options it is given: entity substitution and DTD loading
// switched on there would survive the safe options. They are switched off
// around the parse and put back afterwards (they are per thread).
class TSafeParserDefaults {
public:
  // Reads Entries directly, so the library must be bound already: the wrappers call Entry before
  // they make one.
  TSafeParserDefaults() {
    if (Entries.xmlSubstituteEntitiesDefault) FSubstitute = Entries.xmlSubstituteEntitiesDefault(0);
    if (Entries.xmlLoadExtDtdDefaultValue) FLoadExtDtd = std::exchange(*Entries.xmlLoadExtDtdDefaultValue(), 0);
  }
  // Runs on every way out of the parse, under the same tests as the constructor, so a value that
  // was not saved is not written back.
  ~TSafeParserDefaults() {
    if (Entries.xmlSubstituteEntitiesDefault) Entries.xmlSubstituteEntitiesDefault(FSubstitute);
    if (Entries.xmlLoadExtDtdDefaultValue) *Entries.xmlLoadExtDtdDefaultValue() = FLoadExtDtd;
  }
  TSafeParserDefaults(const TSafeParserDefaults&) = delete;
  TSafeParserDefaults& operator=(const TSafeParserDefaults&) = delete;

private:
  int FSubstitute = 0;
  int FLoadExtDtd = 0;
};
}  // namespace

xmlDocPtr xmlReadMemory(const char* buffer, int size, const char* URL, const char* encoding, int options) {
  auto f = Entry(&TLibXml2EntryPoints::xmlReadMemory);
  if (f == nullptr) return nullptr;
  // Both guards live until the parse has returned: the defaults are off and the thread is marked
  // while libxml2 works.
  const TSafeParserDefaults defaults;
  const TLibraryReads library;
  return f(buffer, size, URL, encoding, XmlSafeParseOptions(options));
}
xmlParserCtxtPtr xmlNewParserCtxt() {
  auto f = Entry(&TLibXml2EntryPoints::xmlNewParserCtxt);
  if (f == nullptr) return nullptr;
  // A context copies the thread's defaults when it is created, so they have to be off here
  // already, not just during the read.
  const TSafeParserDefaults defaults;
  return f();
}
xmlDocPtr xmlCtxtReadIO(xmlParserCtxtPtr ctxt, xmlInputReadCallback ioread, xmlInputCloseCallback ioclose, void* ioctx,
                        const char* URL, const char* encoding, int options) {
  auto f = Entry(&TLibXml2EntryPoints::xmlCtxtReadIO);
  // On this way out ioclose has not been called, so ioctx is still the caller's to close.
  if (f == nullptr || ctxt == nullptr) return nullptr;
  const TSafeParserDefaults defaults;
  const TLibraryReads library;
  return f(ctxt, ioread, ioclose, ioctx, URL, encoding, XmlSafeParseOptions(options));
}
void xmlFreeParserCtxt(xmlParserCtxtPtr ctxt) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlFreeParserCtxt)) f(ctxt);
}
void xmlFree(void* mem) {
  // The symbol is a variable that holds the function, not the function itself, so there are two
  // pointers to test and follow.
  auto holder = Entry(&TLibXml2EntryPoints::xmlFree);
  if (holder != nullptr && *holder != nullptr) (*holder)(mem);
}
// Points to the thread's own error record, which a later error overwrites; copy what is needed
// first.
xmlErrorPtr xmlGetLastError() {
  auto f = Entry(&TLibXml2EntryPoints::xmlGetLastError);
  return f ? f() : nullptr;
}
void xmlLoadExtDtdDefaultValue(int val) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlLoadExtDtdDefaultValue)) *f() = val;
}
void xmlIndentTreeOutput(int val) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlIndentTreeOutput)) *f() = val;
}
void xmlSaveNoEmptyTags(int val) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlSaveNoEmptyTags)) *f() = val;
}
xmlSchemaParserCtxtPtr xmlSchemaNewParserCtxt(const char* URL) {
  auto f = Entry(&TLibXml2EntryPoints::xmlSchemaNewParserCtxt);
  return f ? f(URL) : nullptr;
}
xmlSchemaPtr xmlSchemaParse(xmlSchemaParserCtxtPtr ctxt) {
  auto f = Entry(&TLibXml2EntryPoints::xmlSchemaParse);
  // The schema and the files it includes or imports are opened during this call, not when the
  // context is made, so the mark belongs here.
  const TLibraryReads library;
  return f ? f(ctxt) : nullptr;
}
xmlSchemaValidCtxtPtr xmlSchemaNewValidCtxt(xmlSchemaPtr schema) {
  // The context refers to schema without owning it, so free the context before the schema.
  auto f = Entry(&TLibXml2EntryPoints::xmlSchemaNewValidCtxt);
  return f ? f(schema) : nullptr;
}
int xmlSchemaValidateDoc(xmlSchemaValidCtxtPtr ctxt, xmlDocPtr doc) {
  auto f = Entry(&TLibXml2EntryPoints::xmlSchemaValidateDoc);
  // Validation can load further schemas that the document names, hence the mark here as well.
  const TLibraryReads library;
  // 0 means valid; a positive value is an error code, and -1 covers both an internal failure and a
  // missing function.
  return f ? f(ctxt, doc) : -1;
}
void xmlSchemaFreeParserCtxt(xmlSchemaParserCtxtPtr ctxt) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlSchemaFreeParserCtxt)) f(ctxt);
}
void xmlSchemaFreeValidCtxt(xmlSchemaValidCtxtPtr ctxt) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlSchemaFreeValidCtxt)) f(ctxt);
}
void xmlSchemaFree(xmlSchemaPtr schema) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlSchemaFree)) f(schema);
}
xmlBufferPtr xmlBufferCreate() {
  auto f = Entry(&TLibXml2EntryPoints::xmlBufferCreate);
  return f ? f() : nullptr;
}
xmlSaveCtxtPtr xmlSaveToBuffer(xmlBufferPtr buffer, const char* encoding, int options) {
  // buffer must outlive the context, and its text is complete once xmlSaveClose has run.
  auto f = Entry(&TLibXml2EntryPoints::xmlSaveToBuffer);
  return f ? f(buffer, encoding, options) : nullptr;
}
int xmlNodeDump(xmlBufferPtr buf, xmlDocPtr doc, xmlNodePtr cur, int level, int format) {
  auto f = Entry(&TLibXml2EntryPoints::xmlNodeDump);
  return f ? f(buf, doc, cur, level, format) : -1;
}
void xmlBufferFree(xmlBufferPtr buf) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlBufferFree)) f(buf);
}
// The callback decides node by node what enters the canonical form, which is written to buf and
// not returned as a string.
int xmlC14NExecute(xmlDocPtr doc, xmlC14NIsVisibleCallback is_visible_callback, void* user_data, int mode,
                   xmlChar** inclusive_ns_prefixes, int with_comments, xmlOutputBufferPtr buf) {
  auto f = Entry(&TLibXml2EntryPoints::xmlC14NExecute);
  return f ? f(doc, is_visible_callback, user_data, mode, inclusive_ns_prefixes, with_comments, buf) : -1;
}
xmlOutputBufferPtr xmlOutputBufferCreateIO(xmlOutputWriteCallback iowrite, xmlOutputCloseCallback ioclose, void* ioctx,
                                           xmlCharEncodingHandlerPtr encoder) {
  auto f = Entry(&TLibXml2EntryPoints::xmlOutputBufferCreateIO);
  // ioctx is handed to both callbacks. When null comes back because the function is missing,
  // ioclose has not been called.
  return f ? f(iowrite, ioclose, ioctx, encoder) : nullptr;
}
// Writes the remaining bytes and calls the close callback, so a write error may show up first in
// this result.
int xmlOutputBufferClose(xmlOutputBufferPtr out) {
  auto f = Entry(&TLibXml2EntryPoints::xmlOutputBufferClose);
  return f ? f(out) : -1;
}
// Call it before an operation, so that xmlGetLastError afterwards does not report an older error.
void xmlResetLastError() {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlResetLastError)) f();
}
xmlSchemaParserCtxtPtr xmlSchemaNewDocParserCtxt(xmlDocPtr doc) {
  auto f = Entry(&TLibXml2EntryPoints::xmlSchemaNewDocParserCtxt);
  return f ? f(doc) : nullptr;
}
// Set before xmlSchemaParse to catch its errors; ctx comes back as the handler's first argument
// and must live as long as the context is used.
void xmlSchemaSetParserStructuredErrors(xmlSchemaParserCtxtPtr ctxt, xmlStructuredErrorFunc serror, void* ctx) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlSchemaSetParserStructuredErrors)) f(ctxt, serror, ctx);
}
// The same for validation: set it between xmlSchemaNewValidCtxt and xmlSchemaValidateDoc.
void xmlSchemaSetValidStructuredErrors(xmlSchemaValidCtxtPtr ctxt, xmlStructuredErrorFunc serror, void* ctx) {
  if (auto f = Entry(&TLibXml2EntryPoints::xmlSchemaSetValidStructuredErrors)) f(ctxt, serror, ctx);
}
xmlNodePtr xmlNewCharRef(xmlDocPtr doc, const xmlChar* name) {
  auto f = Entry(&TLibXml2EntryPoints::xmlNewCharRef);
  return f ? f(doc, name) : nullptr;
}
// Takes len bytes of raw text, so content needs neither escaping nor a zero at its end.
xmlNodePtr xmlNewDocTextLen(xmlDocPtr doc, const xmlChar* content, int len) {
  auto f = Entry(&TLibXml2EntryPoints::xmlNewDocTextLen);
  return f ? f(doc, content, len) : nullptr;
}
// elem leaves its former place first. Text beside text may be merged and elem freed, so use the
// returned node.
xmlNodePtr xmlAddNextSibling(xmlNodePtr cur, xmlNodePtr elem) {
  auto f = Entry(&TLibXml2EntryPoints::xmlAddNextSibling);
  return f ? f(cur, elem) : nullptr;
}

}  // namespace quil
