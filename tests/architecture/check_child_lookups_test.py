#!/usr/bin/python3
"""The check of the lookups of a child by name on small trees of its own:
what it lets through and what it stops."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_child_lookups  # noqa: E402
from product_sources import written_tree  # noqa: E402


def check(files):
    with written_tree(files) as root:
        return check_child_lookups.offences(root)


def in_function(body):
    return "TQuilXmlNode* Campo(TQuilXmlNode* AGrupo, std::string_view ANome) {\n  " + body + "\n  return nullptr;\n}\n"


class ChildLookups(unittest.TestCase):
    def test_a_field_of_an_answer_in_any_namespace_is_refused_where_answers_are_read(self):
        for call in ["AGrupo->Childrens().FindAnyNs(ANome)", "AGrupo->Childrens().FindAllAnyNs(ANome)",
                     "XmlFindChildAnyNs(AGrupo->XmlNode(), ANome)", "Arvore.ChildAnyNs(0, ANome)"]:
            for folder in ["webservices/Leitor.cpp", "nfe/component/Leitor.cpp"]:
                with self.subTest(call=call, folder=folder):
                    found = check({folder: in_function("auto campo = " + call + ";")})
                    self.assertEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith(folder + ":2: a field looked up in any namespace"), found)
        # The namespace's own lookups, and the any-namespace ones outside
        # the answers (a signature's ds: elements), pass.
        self.assertEqual(check({"webservices/Leitor.cpp": in_function("auto campo = "
                                                                      "AGrupo->Childrens().FindSameNs(ANome);")}),
                         [])
        self.assertEqual(check({"security/Assinatura.cpp": in_function("auto campo = "
                                                                       "AGrupo->Childrens().FindAnyNs(ANome);")}),
                         [])

    def test_a_child_found_by_name_whatever_its_kind_is_refused(self):
        for body in [
            "for (TQuilXmlNode* filho : AGrupo->Childrens())\n    if (filho->LocalName() == ANome) return filho;",
            "for (TQuilXmlNode* filho : AGrupo->Childrens()) {\n    if (filho->Name() != ANome) continue;\n"
            "    return filho;\n  }",
            "for (xmlNodePtr no = AGrupo->XmlNode()->children; no; no = no->next)\n"
            "    if (XmlLocalName(no) == ANome) return nullptr;",
            "for (xmlNodePtr no = AGrupo->XmlNode()->children; no; no = no->next)\n"
            "    if (XmlQualifiedNameIs(no, ANome) == true) return nullptr;",
            "for (xmlNodePtr no = x->children; no; no = no->next)\n"
            "    if (SameText(reinterpret_cast<const char*>(no->name), ANome)) return nullptr;",
        ]:
            with self.subTest(body=body):
                found = check({"webservices/Leitor.cpp": in_function(body)})
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith("webservices/Leitor.cpp:2: a child found by its name by hand"),
                                found)

    def test_a_loop_that_looks_at_the_kind_passes(self):
        for body in [
            "for (TQuilXmlNode* filho : AGrupo->Childrens())\n"
            "    if (filho->NodeType() == ntElement && filho->LocalName() == ANome) return filho;",
            "for (TQuilXmlNode* filho : AGrupo->Childrens()) {\n"
            "    if (filho->NodeType() != TQuilXmlNodeType::ntElement) continue;\n"
            "    if (filho->LocalName() == ANome) return filho;\n  }",
            "for (xmlNodePtr no = x->children; no; no = no->next)\n"
            "    if (no->type == XML_ELEMENT_NODE && XmlLocalName(no) == ANome) return nullptr;",
        ]:
            with self.subTest(body=body):
                self.assertEqual(check({"webservices/Leitor.cpp": in_function(body)}), [])

    def test_the_lookups_and_their_neighbours_pass(self):
        for body in [
            # The lookups themselves.
            "return AGrupo->Childrens().FindSameNs(ANome);",
            "for (TQuilXmlNode* filho : AGrupo->Childrens().FindAllSameNs(ANome)) return filho;",
            # A walk that compares no name, and a name compared outside a loop.
            "for (TQuilXmlNode* filho : AGrupo->Childrens()) total += filho->Content().size();",
            "if (AGrupo->LocalName() == ANome) return AGrupo;",
            # The read tree holds elements alone.
            "for (uint32_t i = 0; i < no->ChildCount; ++i)\n    if (no->Children[i].Node->Name == ANome) return nullptr;",
            # A comment or a literal is no code.
            "// for (auto* f : g->Childrens()) if (f->Name() == n) return f;\n  Log(\"for (x->children) Name() ==\");",
        ]:
            with self.subTest(body=body):
                self.assertEqual(check({"webservices/Leitor.cpp": in_function(body)}), [])

    def test_the_one_place_may(self):
        body = "for (const auto& item : FItems->Childrens())\n    if (item->Name() == ANome) return item.get();"
        self.assertEqual(check({"xml/QuilXmlDocument.cpp": in_function(body)}), [])
        self.assertEqual(len(check({"xml/Outro.cpp": in_function(body)})), 1)

    def test_every_folder_of_the_product_is_in_its_scope(self):
        body = "for (TQuilXmlNode* filho : AGrupo->Childrens())\n    if (filho->LocalName() == ANome) return filho;"
        for path in ["app/UnResumo.cpp", "nfe/model/ProcNFe.cpp", "report/engine/core/ReportXML.cpp",
                     "server/sefaz/SefazSoap.cpp"]:
            with self.subTest(path=path):
                self.assertEqual(len(check({path: in_function(body)})), 1)
        self.assertEqual(check({"tests/xml/Teste.cpp": in_function(body)}), [])


if __name__ == "__main__":
    unittest.main()
