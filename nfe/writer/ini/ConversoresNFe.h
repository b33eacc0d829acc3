#pragma once
// Plugs the NF-e converters into a document component: from then on every
// document item the component makes gets its own XML writer, INI reader and
// INI writer, over its own model. The INI writer takes the component's
// line-break substitute (QuebradeLinha) at every export, as the XML writer
// does at every generation.
namespace quil {

class TQuilNFe;

void InstalarConversoresNFe(TQuilNFe& ANFe);

}  // namespace quil
