#pragma once
// Plugs the NF-e services into a document component: from then on the
// component holds its own event request, a request for the correction
// letters its owner prepares, its number-voiding request and its set of
// web services.
namespace quil {

class TQuilNFe;

void InstalarServicosNFe(TQuilNFe& ANFe);

}  // namespace quil
