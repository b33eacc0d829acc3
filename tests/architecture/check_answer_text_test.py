#!/usr/bin/python3
"""The check of an answer's text on small trees of its own: what it lets
through and what it stops."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_answer_text  # noqa: E402
from product_sources import written_tree  # noqa: E402


def check(files):
    with written_tree(files) as root:
        return check_answer_text.offences(root)


def in_function(body):
    return "bool TNFeConsulta::TratarResposta() {\n  " + body + "\n  return true;\n}\n"


class AnswerText(unittest.TestCase):
    def test_each_cut_or_unescaping_of_an_answer_is_refused(self):
        for body, why in [
            ('const size_t i = resposta.find("<retEvento");', "searches a text for a tag (find)"),
            ('const size_t f = texto.rfind("</infEvento>");', "searches a text for a tag (rfind)"),
            ('if (ContainsText(texto, "<protNFe")) return false;', "searches a text for a tag (ContainsText)"),
            ('texto = StringReplace(texto, "<retEnviNFe", "<retConsSitNFe", {});',
             "searches a text for a tag (StringReplace)"),
            ('const auto p = texto.find("<!--");', "searches a text for a tag (find)"),
            ('const auto p = texto.find("<" + tag);', "searches a text for a tag (find)"),
            ('nome = UTF8ToNativeString(ParseText(texto));', "unescapes text by hand (ParseText)"),
            ('nome = ParseText(texto, true);', "unescapes text by hand (ParseText)"),
            ('c = RetornarConteudoEntre(texto, "<cStat>", "</cStat>", false);',
             "cuts a group out of a text by its name (RetornarConteudoEntre)"),
            ('g = detail::GrupoDeTexto(texto, "docZip", 0, fim);',
             "cuts a group out of a text by its name (GrupoDeTexto)"),
            ('t = SeparaDados(registro, "tpEvento");', "cuts a group out of a text by its name (SeparaDados)"),
            ('g = ALeitor.rExtrai(2, "infProt");', "reads a text with the field reader (rExtrai)"),
            ('c = FLeitor->rCampo(TqmtTipoCampo::tcInt, "cStat").AsInteger();',
             "reads a text with the field reader (rCampo)"),
            ('d = leitor.rCampoCNPJCPF();', "reads a text with the field reader (rCampoCNPJCPF)"),
            ('i = leitor.rAtributo("Id");', "reads a text with the field reader (rAtributo)"),
        ]:
            with self.subTest(body=body):
                found = check({"webservices/Servico.cpp": in_function(body)})
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith("webservices/Servico.cpp:2: " + why), found)
                self.assertIn("in TNFeConsulta::TratarResposta", found[0])

    def test_the_records_of_the_model_are_in_its_scope(self):
        found = check({"nfe/model/ProcNFe.cpp": "std::string TProcNFe::Situacao() {\n"
                                                 '  return RetornarConteudoEntre(r, "<cStat>", "</cStat>", false);\n}\n'})
        self.assertEqual(len(found), 1, found)

    def test_a_record_is_not_cut_by_its_writers(self):
        for path, function in [("nfe/model/ProcNFe.cpp", "bool TProcNFe::GerarXML() {\n"),
                               ("webservices/MensagensNFe.cpp", "std::string TProcDFe::GerarXML() {\n")]:
            with self.subTest(path=path):
                found = check({path: function + '  nfe = RetornarConteudoEntre(XML_NFe, "<NFe xmlns", "</NFe>", false);\n}\n'})
                self.assertEqual(len(found), 1, found)
                self.assertIn("cuts a group out of a text by its name", found[0])

    def test_the_notes_record_and_reader_are_in_its_scope(self):
        found = check({"nfe/component/NotaFiscal.cpp": "void NotaFiscal::Assinar() {\n"
                                                        '  d = leitor.rCampo(TqmtTipoCampo::tcStr, "DigestValue");\n}\n'})
        self.assertEqual(len(found), 1, found)

    def test_the_decoding_the_requests_writing_and_other_folders_pass(self):
        files = {
            # The one decoding, as a whole.
            "webservices/DFeWebService.cpp": in_function('if (texto.find("<![CDATA[") == 0) return false;'),
            # The request the library writes and signs.
            "webservices/NFeEventoDistribuicao.cpp": (
                "void TNFeEnvEvento::DefinirDadosMsg() {\n"
                '  const size_t primeiro = envio.find("<evento ");\n}\n'
                "size_t InicioElemento(std::string_view ATexto, std::string_view ANome, size_t ADe = 0) {\n"
                '  return ATexto.find("<" + std::string(ANome), ADe);\n}\n'),
            "webservices/Servico.cpp": in_function(
                # The envelope's result, writing with escapes, literals that
                # open no tag, and comments.
                'FPRetWS = SeparaDadosArray({"nfeResultMsg"}, FPRetornoWS);\n'
                'FPRetWS = SeparaDados(FPRetornoWS, "admCscNFCeResult");\n'
                'x = "<tpAmb>" + ParseText(v, false) + "</tpAmb>";\n'
                'const size_t id = registro.find("Id=");\n'
                'if (nome.find(".xml") == npos) return false;\n'
                '// resposta.find("<retEvento") cut by hand once\n'
                'raiz = arvore.ParseText(t, ns, nullptr);\n'
                # A function of its own named like the reader's is no call of it.
                'x = rCampoProprio(texto);\n'),
            # Outside the folders that read answers.
            "net/http/QuilHTTP.cpp": 'void f() { h = RetornarConteudoEntre(t, "<head>", "</head>", false); }\n',
            "xml/XmlReadTree.cpp": "bool TXmlReadTree::Parse(std::string_view AText) {\n"
                                   "  return ParseText(AText, ANamespace, nullptr);\n}\n",
        }
        self.assertEqual(check(files), [])


if __name__ == "__main__":
    unittest.main()
