/*
 * Parses a text with libxml2 and reports either the first complaint or the contents of named
 * elements. Both entry points fill a local Parsed through Parse, which leaves the error empty only
 * for a well-formed document with root "Message", so a wrong root yields no element texts either.
 * Parsed owns what libxml2 allocates and frees it on scope exit.
 */
#include "xml_strict.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace wlandec::hostile {
namespace {

struct Parsed {
  xmlParserCtxtPtr ctxt = nullptr;
  xmlDocPtr doc = nullptr;
  std::string error;
  ~Parsed() {
    if (doc != nullptr) xmlFreeDoc(doc);
    if (ctxt != nullptr) xmlFreeParserCtxt(ctxt);
  }
};

void Parse(std::string_view text, Parsed* p) {
  p->ctxt = xmlNewParserCtxt();
  if (p->ctxt == nullptr) {
    p->error = "no parser context";
    return;
  }
  // No XML_PARSE_RECOVER: the first error ends the parse.
  p->doc = xmlCtxtReadMemory(p->ctxt, text.data(), static_cast<int>(text.size()), "frame.xml", nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (p->doc == nullptr || p->ctxt->wellFormed == 0) {
    const xmlError* e = xmlCtxtGetLastError(p->ctxt);
    p->error = e != nullptr && e->message != nullptr ? e->message : "not well-formed";
    if (e != nullptr) p->error += " (line " + std::to_string(e->line) + ")";
    return;
  }
  const xmlNode* root = xmlDocGetRootElement(p->doc);
  if (root == nullptr || std::string_view(reinterpret_cast<const char*>(root->name)) != "Message")
    p->error = "root element is not Message";
}

void Collect(const xmlNode* node, const std::string& name, std::vector<std::string>* out) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (name == reinterpret_cast<const char*>(node->name)) {
      // libxml2 hands over a new buffer that must be freed here. It joins the text of all
      // descendants, so a matching parent repeats its children's text.
      xmlChar* content = xmlNodeGetContent(node);
      out->emplace_back(content != nullptr ? reinterpret_cast<const char*>(content) : "");
      xmlFree(content);
    }
    // Descends into matches too, so nested elements of the same name follow their parent.
    Collect(node->children, name, out);
  }
}

}  // namespace

std::string ParseStrict(std::string_view text) {
  Parsed p;
  Parse(text, &p);
  return p.error;
}

std::vector<std::string> ElementTexts(std::string_view text, const std::string& name) {
  Parsed p;
  Parse(text, &p);
  std::vector<std::string> out;
  if (p.error.empty()) Collect(xmlDocGetRootElement(p.doc), name, &out);
  return out;
}

}  // namespace wlandec::hostile
