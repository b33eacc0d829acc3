# The fuzz targets: one call a target, read by fuzz/CMakeLists.txt, which
# builds them for libFuzzer, and by tests/fuzz/CMakeLists.txt, which links
# each entry point into a replay of its seeds for the test command:
#   quil_fuzzer(<name>_fuzzer <source> <libraries>... [CORPUS <folder>] [DEFINES <definitions>...])
# The seeds are corpus/<name>/ unless CORPUS names another folder there.
quil_fuzzer(json_reader_fuzzer JsonReaderFuzzer.cpp foundation)
quil_fuzzer(ini_reader_fuzzer IniReaderFuzzer.cpp foundation_runtime)
quil_fuzzer(dataset_json_fuzzer DataSetJsonFuzzer.cpp platform_data foundation_json)
quil_fuzzer(string_list_fuzzer StringListFuzzer.cpp foundation_runtime)
quil_fuzzer(format_fuzzer FormatFuzzer.cpp foundation_runtime)
quil_fuzzer(char_helpers_fuzzer CharHelpersFuzzer.cpp foundation_runtime)
# The NF-e reader on any bytes, then the business rules on every document it
# reads, with the layout's element names as dictionary:
#   <build>/fuzz/nfe_xml_reader_fuzzer -dict=<source>/fuzz/nfe_xml.dict corpus <source>/fuzz/corpus/nfe_xml_reader
quil_fuzzer(nfe_xml_reader_fuzzer NFeXmlReaderFuzzer.cpp nfe_component_rules nfe_component foundation_util)
# Downloaded files loaded into the document collection: decoding, cutting and
# reading, with the reader's dictionary:
#   <build>/fuzz/notas_fiscais_load_fuzzer -dict=<source>/fuzz/nfe_xml.dict corpus <source>/fuzz/corpus/notas_fiscais_load
quil_fuzzer(notas_fiscais_load_fuzzer NotasFiscaisLoadFuzzer.cpp nfe_component foundation_util)
# The older framework's text reader over any text.
quil_fuzzer(leitor_fuzzer LeitorFuzzer.cpp xml)
# The script front end (tokenizer, grammar interpreter, script XML reader) and
# the interpreter, which builds and runs what compiles under a step budget:
#   <build>/fuzz/script_il_fuzzer -dict=<source>/fuzz/script_il.dict corpus <source>/fuzz/corpus/script_il
quil_fuzzer(script_il_fuzzer ScriptILFuzzer.cpp report_script)
# The mail layer: received mail is untrusted.
quil_fuzzer(mime_part_fuzzer MimePartFuzzer.cpp net_mail)
quil_fuzzer(mime_inline_fuzzer MimeInlineFuzzer.cpp net_mail)
quil_fuzzer(charset_fuzzer CharsetFuzzer.cpp net_mail)
# The document model over any bytes (loads, import, walk, texts and reloads):
#   <build>/fuzz/xml_document_fuzzer -dict=<source>/fuzz/xml.dict corpus <source>/fuzz/corpus/xml_document
quil_fuzzer(xml_document_fuzzer XmlDocumentFuzzer.cpp xml)
# NF-e import from INI text, exported again as XML and INI:
#   <build>/fuzz/nfe_ini_reader_fuzzer corpus <source>/fuzz/corpus/nfe_ini_reader
quil_fuzzer(nfe_ini_reader_fuzzer NFeIniReaderFuzzer.cpp nfe_writer_ini nfe_writer foundation_util)
# An NF-e imported from INI text, exported as XML and INI, the INI read into
# a new document and exported again: both exports the same. Seeds are INI
# texts of the tests; the dictionary holds the form's section and key names:
#   <build>/fuzz/nfe_ini_round_trip_fuzzer -dict=<source>/fuzz/nfe_ini.dict corpus <source>/fuzz/corpus/nfe_ini_round_trip
quil_fuzzer(nfe_ini_round_trip_fuzzer NFeIniRoundTripFuzzer.cpp nfe_writer_ini nfe_writer foundation_util)
# Image files for the bitmaps: PNG, JPEG and BMP through Qt's readers, and
# whatever else reaches them:
#   <build>/fuzz/image_loader_fuzzer corpus <source>/fuzz/corpus/image_loader -max_len=4096
quil_fuzzer(image_loader_fuzzer ImageLoaderFuzzer.cpp platform_ui)
# Path data text of the canvas.
quil_fuzzer(path_data_fuzzer PathDataFuzzer.cpp platform_canvas)
# The engine's own XML documents (report and core) over any bytes, fully and
# partially loaded, every item unloaded and loaded back:
#   <build>/fuzz/report_xml_fuzzer -dict=<source>/fuzz/report_xml.dict corpus <source>/fuzz/corpus/report_xml
quil_fuzzer(report_xml_fuzzer ReportXmlFuzzer.cpp report_engine_core)
# Memo text from data through the tagged text renderer on the recording
# canvas; the first bytes pick the layout:
#   <build>/fuzz/report_tagged_text_fuzzer -dict=<source>/fuzz/report_tagged_text.dict corpus <source>/fuzz/corpus/report_tagged_text
quil_fuzzer(report_tagged_text_fuzzer ReportTaggedTextFuzzer.cpp report_engine_core)
# Report variable files over any bytes: every item's attributes through the
# template serializer, what loads saved and read back the same:
#   <build>/fuzz/report_variables_fuzzer -dict=<source>/fuzz/report_variables.dict corpus <source>/fuzz/corpus/report_variables
quil_fuzzer(report_variables_fuzzer ReportVariablesFuzzer.cpp report_engine_model)
# Report templates over any bytes: loaded by a thread-safe, silent report and
# saved again, with the class and property names as dictionary:
#   <build>/fuzz/report_template_fuzzer -dict=<source>/fuzz/report_template.dict corpus <source>/fuzz/corpus/report_template
quil_fuzzer(report_template_fuzzer ReportTemplateFuzzer.cpp report_engine_model)
# Prepared reports over any bytes: loaded into a report's store, every page
# rebuilt through a one-page cache with the file cache on, the first pages
# drawn on the recording canvas and hit-tested with the mouse, saved and
# loaded again, with the store's element names as dictionary:
#   <build>/fuzz/report_prepared_fuzzer -dict=<source>/fuzz/report_prepared.dict corpus <source>/fuzz/corpus/report_prepared
quil_fuzzer(report_prepared_fuzzer ReportPreparedFuzzer.cpp report_engine_run)
# Event XML from other parties (replies, processed events, batches, single
# events) through the event reader, the request's reading and its writer:
#   <build>/fuzz/ret_evento_nfe_fuzzer -dict=<source>/fuzz/evento_xml.dict corpus <source>/fuzz/corpus/ret_evento_nfe
quil_fuzzer(ret_evento_nfe_fuzzer RetEventoNFeFuzzer.cpp webservices)
# The distribution's answer and the documents packed in it:
#   <build>/fuzz/ret_dist_dfe_int_fuzzer -dict=<source>/fuzz/dist_dfe.dict corpus <source>/fuzz/corpus/ret_dist_dfe_int
quil_fuzzer(ret_dist_dfe_int_fuzzer RetDistDFeIntFuzzer.cpp webservices foundation_codecs)
# PFX data and public certificates through the security facade's OpenSSL
# provider and the platform's certificate import; the first byte picks the
# password (the data files' and the tests' ones):
#   <build>/fuzz/pfx_fuzzer corpus <source>/fuzz/corpus/pfx -timeout=30
quil_fuzzer(pfx_fuzzer PfxFuzzer.cpp security platform_win foundation_codecs)
# Received documents through the libxml2 signer: their signatures checked
# (the first byte picks the signed element) and their validation against the
# layout's schemas (the first byte picks the schema), with the signature's
# and the layout's names as dictionary:
#   <build>/fuzz/verificar_assinatura_fuzzer -dict=<source>/fuzz/xmldsig.dict corpus <source>/fuzz/corpus/verificar_assinatura
#   <build>/fuzz/validar_xml_fuzzer -dict=<source>/fuzz/nfe_xml.dict corpus <source>/fuzz/corpus/validar_xml
quil_fuzzer(verificar_assinatura_fuzzer VerificarAssinaturaFuzzer.cpp security)
# The same documents changed as an attacker would, against xmlsec1 (its
# library first, then the command, which must be on the path): the check
# never accepts what xmlsec1 refuses. libxmlsec1 is Debian's libxmlsec1-dev:
#   <build>/fuzz/verificar_assinatura_diferencial_fuzzer -dict=<source>/fuzz/xmldsig.dict corpus <source>/fuzz/corpus/verificar_assinatura
find_package(PkgConfig REQUIRED)
pkg_check_modules(XMLSEC1 REQUIRED IMPORTED_TARGET xmlsec1-openssl)
quil_fuzzer(verificar_assinatura_diferencial_fuzzer VerificarAssinaturaDiferencialFuzzer.cpp security
            PkgConfig::XMLSEC1 CORPUS verificar_assinatura)
quil_fuzzer(validar_xml_fuzzer ValidarXmlFuzzer.cpp security
            DEFINES QUIL_DATA_DIR="${QUIL_DATA_DIR}")
# Answer files of the fiscal integrator (another program's output) through the
# envelope reader and the payment validator's readers:
#   <build>/fuzz/integrador_resposta_fuzzer -dict=<source>/fuzz/integrador.dict corpus <source>/fuzz/corpus/integrador_resposta
quil_fuzzer(integrador_resposta_fuzzer IntegradorRespostaFuzzer.cpp webservices)
# Raw answers of the web services, any bytes, through the payload extraction
# of the services' answer reading:
#   <build>/fuzz/resposta_webservice_fuzzer -dict=<source>/fuzz/xml.dict corpus <source>/fuzz/corpus/resposta_webservice
quil_fuzzer(resposta_webservice_fuzzer RespostaWebServiceFuzzer.cpp webservices)
# Answers of the NF-e services (status, lot, receipt, protocol query, voiding,
# register, security code), any bytes, through each answer reader:
#   <build>/fuzz/retornos_nfe_fuzzer -dict=<source>/fuzz/retornos_nfe.dict corpus <source>/fuzz/corpus/retornos_nfe
quil_fuzzer(retornos_nfe_fuzzer RetornosNFeFuzzer.cpp webservices)
