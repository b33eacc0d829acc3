#pragma once
// The library's single door to libxml2. libxml2 is linked with the program;
// "loading" it means the one-time, process-wide start-up done under a lock
// the first time anyone needs it: the shared object is opened by name (the
// platform search finds the linked copy), every entry point is looked up,
// and libxml2 runs its own initialisation. A wrapper whose entry point is
// not bound, or that runs while the binding is not ready, gives a fixed
// fallback value instead of raising; callers decide what to report.
//
// Parsing never follows libxml2's process-wide entity and DTD switches
// (whatever else in the process sets them): every parse here names its
// options, never reaches the network, never loads an external DTD and never
// substitutes entities, because received documents are untrusted.
#include <libxml/c14n.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>

#include <atomic>
#include <mutex>
#include <string>

// libxml2 spells these three settings as macros over its per-thread
// globals; here they are the binding's setters of the same names.
#undef xmlLoadExtDtdDefaultValue
#undef xmlIndentTreeOutput
#undef xmlSaveNoEmptyTags

namespace quil {

// The shared object the binding opens (the platform's name of libxml2).
inline constexpr const char* LibXml2LibName = "libxml2.so.2";

// --- Binding state, process-wide -------------------------------------------

// Folder to open the library from; '' lets the platform search. A '/' is
// appended in place at the next load when the text does not end in one.
extern std::string LibXml2Path;
// When true, the names not found at the last binding are listed in
// LibXml2UnavailableFunctions, each followed by CR LF.
extern bool LibXml2LoadVerbose;
extern std::string LibXml2UnavailableFunctions;
// The opened module (dlopen handle), or null.
extern void* LibXml2Handle;
// The full file name of the opened module, as the platform reports it.
extern std::string LibXml2File;
// The binding is ready. Read without the lock; set last, after every entry
// point is stored.
extern std::atomic<bool> LibXml2Loaded;
// Guards loading, binding and unloading.
extern std::recursive_mutex LibXML2CS;

// One pointer per bound name, null when the name was not found.
struct TLibXml2EntryPoints {
  decltype(&::xmlInitCharEncodingHandlers) xmlInitCharEncodingHandlers = nullptr;
  decltype(&::xmlInitGlobals) xmlInitGlobals = nullptr;
  decltype(&::xmlInitThreads) xmlInitThreads = nullptr;
  decltype(&::xmlInitParser) xmlInitParser = nullptr;
  decltype(&::xmlCleanupParser) xmlCleanupParser = nullptr;
  decltype(&::xmlCleanupThreads) xmlCleanupThreads = nullptr;
  decltype(&::xmlParseDoc) xmlParseDoc = nullptr;
  decltype(&::xmlParseFile) xmlParseFile = nullptr;
  decltype(&::xmlNewDoc) xmlNewDoc = nullptr;
  decltype(&::xmlSaveDoc) xmlSaveDoc = nullptr;
  decltype(&::xmlSaveClose) xmlSaveClose = nullptr;
  decltype(&::xmlSaveToFilename) xmlSaveToFilename = nullptr;
  decltype(&::xmlDocGetRootElement) xmlDocGetRootElement = nullptr;
  decltype(&::xmlDocSetRootElement) xmlDocSetRootElement = nullptr;
  decltype(&::xmlDocCopyNode) xmlDocCopyNode = nullptr;
  decltype(&::xmlNewDocNode) xmlNewDocNode = nullptr;
  decltype(&::xmlNewCDataBlock) xmlNewCDataBlock = nullptr;
  decltype(&::xmlDocDumpMemory) xmlDocDumpMemory = nullptr;
  decltype(&::xmlAddChild) xmlAddChild = nullptr;
  decltype(&::xmlAddChildList) xmlAddChildList = nullptr;
  decltype(&::xmlC14NDocDumpMemory) xmlC14NDocDumpMemory = nullptr;
  decltype(&::xmlCopyNode) xmlCopyNode = nullptr;
  decltype(&::xmlNodeGetContent) xmlNodeGetContent = nullptr;
  decltype(&::xmlNodeSetContent) xmlNodeSetContent = nullptr;
  decltype(&::xmlNodeAddContent) xmlNodeAddContent = nullptr;
  decltype(&::xmlNodeSetName) xmlNodeSetName = nullptr;
  decltype(&::xmlNewNs) xmlNewNs = nullptr;
  decltype(&::xmlSetNs) xmlSetNs = nullptr;
  decltype(&::xmlGetNoNsProp) xmlGetNoNsProp = nullptr;
  decltype(&::xmlFreeNs) xmlFreeNs = nullptr;
  decltype(&::xmlSetProp) xmlSetProp = nullptr;
  decltype(&::xmlRemoveProp) xmlRemoveProp = nullptr;
  decltype(&::xmlUnsetNsProp) xmlUnsetNsProp = nullptr;
  decltype(&::xmlUnlinkNode) xmlUnlinkNode = nullptr;
  decltype(&::xmlReadMemory) xmlReadMemory = nullptr;
  decltype(&::xmlFreeNode) xmlFreeNode = nullptr;
  decltype(&::xmlFreeDoc) xmlFreeDoc = nullptr;
  decltype(&::xmlSchemaNewParserCtxt) xmlSchemaNewParserCtxt = nullptr;
  decltype(&::xmlSchemaParse) xmlSchemaParse = nullptr;
  decltype(&::xmlSchemaNewValidCtxt) xmlSchemaNewValidCtxt = nullptr;
  decltype(&::xmlSchemaValidateDoc) xmlSchemaValidateDoc = nullptr;
  decltype(&::xmlSchemaFreeParserCtxt) xmlSchemaFreeParserCtxt = nullptr;
  decltype(&::xmlSchemaFreeValidCtxt) xmlSchemaFreeValidCtxt = nullptr;
  decltype(&::xmlSchemaFree) xmlSchemaFree = nullptr;
  decltype(&::xmlBufferCreate) xmlBufferCreate = nullptr;
  decltype(&::xmlSaveToBuffer) xmlSaveToBuffer = nullptr;
  decltype(&::xmlNodeDump) xmlNodeDump = nullptr;
  decltype(&::xmlBufferFree) xmlBufferFree = nullptr;
  decltype(&::xmlGetLastError) xmlGetLastError = nullptr;
  decltype(&::xmlSubstituteEntitiesDefault) xmlSubstituteEntitiesDefault = nullptr;
  decltype(&::xmlGetDocEntity) xmlGetDocEntity = nullptr;
  decltype(&::xmlC14NExecute) xmlC14NExecute = nullptr;
  decltype(&::xmlOutputBufferCreateIO) xmlOutputBufferCreateIO = nullptr;
  decltype(&::xmlOutputBufferClose) xmlOutputBufferClose = nullptr;
  decltype(&::xmlResetLastError) xmlResetLastError = nullptr;
  decltype(&::xmlSchemaNewDocParserCtxt) xmlSchemaNewDocParserCtxt = nullptr;
  decltype(&::xmlSchemaSetParserStructuredErrors) xmlSchemaSetParserStructuredErrors = nullptr;
  decltype(&::xmlSchemaSetValidStructuredErrors) xmlSchemaSetValidStructuredErrors = nullptr;
  decltype(&::xmlNewCharRef) xmlNewCharRef = nullptr;
  decltype(&::xmlNewDocTextLen) xmlNewDocTextLen = nullptr;
  decltype(&::xmlAddNextSibling) xmlAddNextSibling = nullptr;
  decltype(&::xmlNewParserCtxt) xmlNewParserCtxt = nullptr;
  decltype(&::xmlCtxtReadIO) xmlCtxtReadIO = nullptr;
  decltype(&::xmlFreeParserCtxt) xmlFreeParserCtxt = nullptr;
  // An exported variable holding libxml2's deallocation function.
  xmlFreeFunc* xmlFree = nullptr;
  // Accessors returning the address of a libxml2 integer setting.
  decltype(&::__xmlLoadExtDtdDefaultValue) xmlLoadExtDtdDefaultValue = nullptr;
  decltype(&::__xmlIndentTreeOutput) xmlIndentTreeOutput = nullptr;
  decltype(&::__xmlSaveNoEmptyTags) xmlSaveNoEmptyTags = nullptr;
};

// The bound entry points. Tests may clear one to see its wrapper fall back.
TLibXml2EntryPoints& LibXml2EntryPoints();

// The names bound by LoadLibXML2EntryPoints, in binding order (68).
const char* const* LibXml2EntryPointNames(int& Count);

// --- Life cycle ---------------------------------------------------------------

// Makes the binding ready if it is not; true when it is.
bool InitLibXml2Interface();
// LibXml2Loaded, without trying to load.
bool LibXml2InterfaceInicializada();
// When ready: libxml2's clean-up, every entry point cleared, the module
// released. The next wrapper call loads and binds again.
void DestroyLibXml2Interface();
// Opens LibXml2Path + Value (the separator rule applies); null on failure.
void* LoadLib(const std::string& Value);
// LibXml2Handle := LoadLib(LibXml2LibName); LibXml2File when opened.
bool LoadLibraryLibXml2();
void UnloadLibraryLibXml2();
// The entry point by name; a missing one is listed when LibXml2LoadVerbose.
void* GetProcAddr(void* Module, const char* ProcName);
void LoadLibXML2EntryPoints();
void ClearLibXml2EntryPoints();

// The options every parse of the library uses: no network, errors kept for
// xmlGetLastError instead of printed.
inline constexpr int XmlDefaultParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
// Options with everything that reads outside the text or expands entities
// taken out (entity substitution, DTD loading, validation and attribute
// defaults, XInclude, lifted limits) and network access forbidden.
int XmlSafeParseOptions(int Options);

// --- Wrappers: libxml2's names and parameters; fallback in the comment -----

void xmlCleanupParser();                    // nothing
void xmlCleanupThreads();                   // nothing
int xmlSubstituteEntitiesDefault(int val);  // -1
// Both parse through the memory parser with XmlDefaultParseOptions.
xmlDocPtr xmlParseDoc(const xmlChar* cur);                                                          // null
xmlDocPtr xmlParseFile(const char* filename);                                                       // null
xmlDocPtr xmlNewDoc(const xmlChar* version);                                                        // null
int xmlSaveDoc(xmlSaveCtxtPtr ctxt, xmlDocPtr doc);                                                 // -1
int xmlSaveClose(xmlSaveCtxtPtr ctxt);                                                              // -1
xmlSaveCtxtPtr xmlSaveToFilename(const char* filename, const char* encoding, int options);          // null
xmlNodePtr xmlDocGetRootElement(const xmlDoc* doc);                                                 // null
xmlNodePtr xmlDocSetRootElement(xmlDocPtr doc, xmlNodePtr root);                                    // null
xmlNodePtr xmlDocCopyNode(xmlNodePtr node, xmlDocPtr doc, int extended);                            // null
xmlNodePtr xmlCopyNode(xmlNodePtr node, int extended);                                              // null
xmlNodePtr xmlNewDocNode(xmlDocPtr doc, xmlNsPtr ns, const xmlChar* name, const xmlChar* content);  // null
xmlNodePtr xmlNewCDataBlock(xmlDocPtr doc, const xmlChar* content, int len);                        // null
void xmlDocDumpMemory(xmlDocPtr cur, xmlChar** mem, int* size);                                     // nothing
xmlNodePtr xmlAddChild(xmlNodePtr parent, xmlNodePtr cur);                                          // null
xmlNodePtr xmlAddChildList(xmlNodePtr parent, xmlNodePtr cur);                                      // null
int xmlC14NDocDumpMemory(xmlDocPtr doc, xmlNodeSetPtr nodes, int mode, xmlChar** inclusive_ns_prefixes,
                         int with_comments, xmlChar** doc_txt_ptr);                 // -1
xmlChar* xmlNodeGetContent(const xmlNode* cur);                                     // null
xmlEntityPtr xmlGetDocEntity(const xmlDoc* doc, const xmlChar* name);               // null
xmlChar* xmlGetNoNsProp(const xmlNode* node, const xmlChar* name);                  // null
void xmlNodeSetContent(xmlNodePtr cur, const xmlChar* content);                     // nothing
void xmlNodeAddContent(xmlNodePtr cur, const xmlChar* content);                     // nothing
void xmlNodeSetName(xmlNodePtr cur, const xmlChar* name);                           // nothing
void xmlSetNs(xmlNodePtr node, xmlNsPtr ns);                                        // nothing
xmlNsPtr xmlNewNs(xmlNodePtr node, const xmlChar* href, const xmlChar* prefix);     // null
xmlAttrPtr xmlSetProp(xmlNodePtr node, const xmlChar* name, const xmlChar* value);  // null
void xmlFreeNs(xmlNsPtr cur);                                                       // nothing
void xmlUnlinkNode(xmlNodePtr cur);                                                 // nothing
void xmlFreeNode(xmlNodePtr cur);                                                   // nothing
void xmlFreeDoc(xmlDocPtr cur);                                                     // nothing
int xmlRemoveProp(xmlAttrPtr cur);                                                  // -1
int xmlUnsetNsProp(xmlNodePtr node, xmlNsPtr ns, const xmlChar* name);              // -1
// The options go through XmlSafeParseOptions.
xmlDocPtr xmlReadMemory(const char* buffer, int size, const char* URL, const char* encoding, int options);  // null
void xmlFree(void* mem);                                                                                    // nothing
xmlErrorPtr xmlGetLastError();                                                                              // null
void xmlLoadExtDtdDefaultValue(int val);                                                                    // nothing
void xmlIndentTreeOutput(int val);                                                                          // nothing
void xmlSaveNoEmptyTags(int val);                                                                           // nothing
xmlSchemaParserCtxtPtr xmlSchemaNewParserCtxt(const char* URL);                                             // null
xmlSchemaPtr xmlSchemaParse(xmlSchemaParserCtxtPtr ctxt);                                                   // null
xmlSchemaValidCtxtPtr xmlSchemaNewValidCtxt(xmlSchemaPtr schema);                                           // null
int xmlSchemaValidateDoc(xmlSchemaValidCtxtPtr ctxt, xmlDocPtr doc);                                        // -1
void xmlSchemaFreeParserCtxt(xmlSchemaParserCtxtPtr ctxt);                                                  // nothing
void xmlSchemaFreeValidCtxt(xmlSchemaValidCtxtPtr ctxt);                                                    // nothing
void xmlSchemaFree(xmlSchemaPtr schema);                                                                    // nothing
xmlBufferPtr xmlBufferCreate();                                                                             // null
xmlSaveCtxtPtr xmlSaveToBuffer(xmlBufferPtr buffer, const char* encoding, int options);                     // null
int xmlNodeDump(xmlBufferPtr buf, xmlDocPtr doc, xmlNodePtr cur, int level, int format);                    // -1
void xmlBufferFree(xmlBufferPtr buf);                                                                       // nothing
// Canonical XML of the nodes the callback makes visible (all with none),
// written to buf; the bytes written, negative on failure.
int xmlC14NExecute(xmlDocPtr doc, xmlC14NIsVisibleCallback is_visible_callback, void* user_data, int mode,
                   xmlChar** inclusive_ns_prefixes, int with_comments, xmlOutputBufferPtr buf);  // -1
xmlOutputBufferPtr xmlOutputBufferCreateIO(xmlOutputWriteCallback iowrite, xmlOutputCloseCallback ioclose, void* ioctx,
                                           xmlCharEncodingHandlerPtr encoder);  // null
int xmlOutputBufferClose(xmlOutputBufferPtr out);                               // -1
void xmlResetLastError();                                                       // nothing
// The schema of a parsed document; its includes and imports are read by
// libxml2 from the places they name, relative to the document's URL.
xmlSchemaParserCtxtPtr xmlSchemaNewDocParserCtxt(xmlDocPtr doc);  // null
void xmlSchemaSetParserStructuredErrors(xmlSchemaParserCtxtPtr ctxt, xmlStructuredErrorFunc serror,
                                        void* ctx);  // nothing
void xmlSchemaSetValidStructuredErrors(xmlSchemaValidCtxtPtr ctxt, xmlStructuredErrorFunc serror,
                                       void* ctx);                            // nothing
xmlNodePtr xmlNewCharRef(xmlDocPtr doc, const xmlChar* name);                 // null
xmlNodePtr xmlNewDocTextLen(xmlDocPtr doc, const xmlChar* content, int len);  // null
xmlNodePtr xmlAddNextSibling(xmlNodePtr cur, xmlNodePtr elem);                // null
// A parser context whose handlers a reader may replace, to take the
// parser's events instead of a tree; made with the safe defaults, as every
// parse here.
xmlParserCtxtPtr xmlNewParserCtxt();  // null
// The text as ioread hands it over, a part at a time (libxml2 then keeps
// only the part being parsed); the options go through XmlSafeParseOptions.
// With handlers that build no tree the answer is null, and the context's
// wellFormed tells the outcome.
xmlDocPtr xmlCtxtReadIO(xmlParserCtxtPtr ctxt, xmlInputReadCallback ioread, xmlInputCloseCallback ioclose, void* ioctx,
                        const char* URL, const char* encoding, int options);  // null
void xmlFreeParserCtxt(xmlParserCtxtPtr ctxt);                                // nothing

}  // namespace quil
