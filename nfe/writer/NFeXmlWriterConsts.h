#pragma once
// Texts of the NF-e writer used by more than one field or group: the
// descriptions that alert lines carry and the writer's own messages.
#include <string_view>

namespace quil {

// Messages.
inline constexpr std::string_view ERR_MSG_PERIODO_INVALIDO = "Periodo inválido";
inline constexpr std::string_view ERR_MSG_MAIOR_MAXIMO_OCORRENCIAS =
    "Número de ocorrências maior que o máximo permitido - Máximo ";

// Descriptions of the identification and the parties.
inline constexpr std::string_view DSC_CUF = "Código IBGE da UF";
inline constexpr std::string_view DSC_AAMM = "Ano e Mês";
inline constexpr std::string_view DSC_MOD = "Modelo do Documento Fiscal";
inline constexpr std::string_view DSC_SERIE = "Série do Documento Fiscal";
inline constexpr std::string_view DSC_NNF = "Numero do Documento Fiscal";
inline constexpr std::string_view DSC_DEMI = "Data de emissão";
inline constexpr std::string_view DSC_DSAIENT = "Data de saída ou entrada da mercadoria/produto";
inline constexpr std::string_view DSC_DHCONT = "Data e Hora da entrada em contingência";
inline constexpr std::string_view DSC_CMUNFG = "Código do Município FG";
inline constexpr std::string_view DSC_INDPAG = "Indicador da forma de pagamento";
inline constexpr std::string_view DSC_REFNFE = "Chave de acesso das NF-e referenciadas";
inline constexpr std::string_view DSC_QNF = "Quantidade de Documento Fiscal";
inline constexpr std::string_view DSC_XNOME = "Razão social ou Nome";
inline constexpr std::string_view DSC_IE = "Inscrição Estadual";
inline constexpr std::string_view DSC_IM = "Inscrição Municipal";
inline constexpr std::string_view DSC_XLGR = "Logradouro";
inline constexpr std::string_view DSC_NRO = "Número do Logradouro";
inline constexpr std::string_view DSC_XCPL = "Complemento";
inline constexpr std::string_view DSC_XBAIRRO = "Bairro";
inline constexpr std::string_view DSC_CMUN = "Código IBGE do município";
inline constexpr std::string_view DSC_XMUN = "Nome do município";
inline constexpr std::string_view DSC_UF = "Sigla da UF";
inline constexpr std::string_view DSC_CEP = "CEP";
inline constexpr std::string_view DSC_CPAIS = "Código do País";
inline constexpr std::string_view DSC_XPAIS = "Nome do País";
inline constexpr std::string_view DSC_FONE = "Telefone";
inline constexpr std::string_view DSC_EMAIL = "Endereço de E-mail";

// Descriptions of the items.
inline constexpr std::string_view DSC_NITEM = "Numero do item";
inline constexpr std::string_view DSC_CFOP = "CFOP";
inline constexpr std::string_view DSC_NDRAW = "Número do Drawback";
inline constexpr std::string_view DSC_XPED = "Pedido";

// Descriptions of the values shared by the items and the totals.
inline constexpr std::string_view DSC_VPROD = "Valor Total Bruto dos Produtos ou Serviços";
inline constexpr std::string_view DSC_VFRETE = "Valor Total do Frete";
inline constexpr std::string_view DSC_VSEG = "Valor Total do Seguro";
inline constexpr std::string_view DSC_VDESC = "Valor do desconto";
inline constexpr std::string_view DSC_VOUTRO = "Outras Despesas Acessórias";
inline constexpr std::string_view DSC_VBC = "Valor da BC do ICMS";
inline constexpr std::string_view DSC_VICMS = "Valor do ICMS";
inline constexpr std::string_view DSC_VFCPST = "Valor do FCP retido por Substituição Tributária";
inline constexpr std::string_view DSC_VPIS = "Valor do PIS";
inline constexpr std::string_view DSC_VCOFINS = "Valor do COFINS";
inline constexpr std::string_view DSC_VSERV =
    "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do Serviço";
inline constexpr std::string_view DSC_VDED = "Valor da Dedução";

// Descriptions of transport, payment and the closing groups.
inline constexpr std::string_view DSC_PLACA = "Placa do Veículo";
inline constexpr std::string_view DSC_RNTC = "Registro Nacional de Transportador de Carga (ANTT)";
inline constexpr std::string_view DSC_DPAG = "Data de pagamento do Documento de Arrecadação";
inline constexpr std::string_view DSC_VPAG = "Valor do Pagamento";
inline constexpr std::string_view DSC_OBSFISCO = "Observações de interesse do Fisco";
inline constexpr std::string_view DSC_UFEMBARQ = "Sigla da UF onde ocorrerá o embarque dos produtos";
inline constexpr std::string_view DSC_XLOCEMBARQ = "Local onde ocorrerá o embarque dos produtos";

}  // namespace quil
