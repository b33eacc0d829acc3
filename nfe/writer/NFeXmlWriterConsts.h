/*
 * Holds one wording for each kind of field, so that the methods building the XML groups describe
 * the same value in the same way. A builder passes a constant as the description argument of
 * AddNode, and passes it again to wAlerta when a further check on the value fails. The XML tag and
 * the field ID travel as separate arguments, so rewording a text here leaves element names alone.
 * Size limits and the required flag also stay at the call, which lets one text serve fields with
 * different limits. The constants are views over string literals, valid for the whole run and
 * needing no start-up initialization.
 */
#pragma once
// Texts of the NF-e writer used by more than one field or group: the
// descriptions that alert lines carry and the writer's own messages.
#include <string_view>

namespace quil {

// Messages.
inline constexpr std::string_view ERR_MSG_PERIODO_INVALIDO = "Periodo inválido";

// Descriptions of the identification and the parties.
inline constexpr std::string_view DSC_CUF = "Código IBGE da UF";
// Goes with a four-digit year and month, such as 2405 for May 2024, in both refNF and refNFP. A
// failed check there pairs it with ERR_MSG_PERIODO_INVALIDO.
inline constexpr std::string_view DSC_AAMM = "Ano e Mês";
// Serves numeric models (ide, refNF, refNFP) and also the textual model of refECF, so the wording
// must not promise a number.
inline constexpr std::string_view DSC_MOD = "Modelo do Documento Fiscal";
inline constexpr std::string_view DSC_SERIE = "Série do Documento Fiscal";
inline constexpr std::string_view DSC_NNF = "Numero do Documento Fiscal";
// Describes dhEmi from layout 3.00 on, dEmi before it, and the separate dEmi of the avulsa group.
inline constexpr std::string_view DSC_DEMI = "Data de emissão";
inline constexpr std::string_view DSC_DSAIENT = "Data de saída ou entrada da mercadoria/produto";
// Used for both forms of dhCont: 25 characters with a time zone from layout 3.00 on, 19 without
// one before.
inline constexpr std::string_view DSC_DHCONT = "Data e Hora da entrada em contingência";
inline constexpr std::string_view DSC_CMUNFG = "Código do Município FG";
inline constexpr std::string_view DSC_INDPAG = "Indicador da forma de pagamento";
// Shared by refNFe and refNFeSig, of which a referenced document writes at most one.
inline constexpr std::string_view DSC_REFNFE = "Chave de acesso das NF-e referenciadas";
// Describes a count rather than a field: it accompanies the check that NFref occurs no more than
// 999 times.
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
// Means the two-letter state. The numeric state code has its own text, DSC_CUF, and the two must
// not be swapped in alerts.
inline constexpr std::string_view DSC_UF = "Sigla da UF";
inline constexpr std::string_view DSC_CEP = "CEP";
inline constexpr std::string_view DSC_CPAIS = "Código do País";
inline constexpr std::string_view DSC_XPAIS = "Nome do País";
// Limits differ by caller: 6 to 14 in addresses, 7 to 12 for the technical responsible.
inline constexpr std::string_view DSC_FONE = "Telefone";
inline constexpr std::string_view DSC_EMAIL = "Endereço de E-mail";

// Descriptions of the items.
inline constexpr std::string_view DSC_NITEM = "Numero do item";
inline constexpr std::string_view DSC_CFOP = "CFOP";
inline constexpr std::string_view DSC_NDRAW = "Número do Drawback";
inline constexpr std::string_view DSC_XPED = "Pedido";
inline constexpr std::string_view DSC_UTRIB = "Unidade Tributável";
inline constexpr std::string_view DSC_QTRIB = "Quantidade Tributável";

// Descriptions of the values shared by the items and the totals.
inline constexpr std::string_view DSC_VPROD = "Valor Total Bruto dos Produtos ou Serviços";
inline constexpr std::string_view DSC_VFRETE = "Valor Total do Frete";
inline constexpr std::string_view DSC_VSEG = "Valor Total do Seguro";
inline constexpr std::string_view DSC_VDESC = "Valor do desconto";
inline constexpr std::string_view DSC_VOUTRO = "Outras Despesas Acessórias";
inline constexpr std::string_view DSC_VBC = "Valor da BC do ICMS";
inline constexpr std::string_view DSC_VICMS = "Valor do ICMS";
inline constexpr std::string_view DSC_VFCPST = "Valor do FCP retido por Substituição Tributária";
inline constexpr std::string_view DSC_VICMSST = "Valor do ICMS Substituição Tributaria";
inline constexpr std::string_view DSC_VICMSSTDEST = "Valor do ICMS Substituição Tributaria da UF de Destino";
inline constexpr std::string_view DSC_VPIS = "Valor do PIS";
inline constexpr std::string_view DSC_VCOFINS = "Valor do COFINS";
// Two descriptions joined by a slash, so that one text fits both a total of services and the value
// of a single service.
inline constexpr std::string_view DSC_VSERV =
    "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do Serviço";
// In the sugar cane group this describes each single deduction; the total there has a text of its
// own.
inline constexpr std::string_view DSC_VDED = "Valor da Dedução";
inline constexpr std::string_view DSC_PESOL = "Peso Líquido (em kg)";
inline constexpr std::string_view DSC_PESOB = "Peso Bruto (em kg)";
inline constexpr std::string_view DSC_NSERIE = "Número de série";

// Descriptions of the item taxes, shared with the totals.
inline constexpr std::string_view DSC_CST = "Código da situação tributária ";
inline constexpr std::string_view DSC_QBCPROD = "BC da CIDE";
inline constexpr std::string_view DSC_VALIQPROD = "Valor da alíquota (em reais)";
inline constexpr std::string_view DSC_VII = "Valor do Imposto de Importação";
inline constexpr std::string_view DSC_VIPI = "Valor do Imposto sobre Produtos Industrializados";
inline constexpr std::string_view DSC_VIPIDEVOL = "Valor do IPI Devolvido";
inline constexpr std::string_view DSC_VOUTRO_DEDUCOES = "Valor Outras Deduções";
inline constexpr std::string_view DSC_VDESCINCOND = "Valor Desconto Incondicionado";
inline constexpr std::string_view DSC_VDESCCOND = "Valor Desconto Condicionado";
inline constexpr std::string_view DSC_VISSRET = "Valor Retenção ISS";
inline constexpr std::string_view DSC_QBCMONO = "Quantidade tributada";
inline constexpr std::string_view DSC_VICMSMONO = "Valor do ICMS próprio";
inline constexpr std::string_view DSC_QBCMONORETEN = "Quantidade tributada sujeita a retenção";
inline constexpr std::string_view DSC_VICMSMONORETEN = "Valor do ICMS com retenção";
inline constexpr std::string_view DSC_QBCMONORET = "Quantidade tributada retida anteriormente";
inline constexpr std::string_view DSC_VICMSMONORET = "Valor do ICMS retido anteriormente";
inline constexpr std::string_view DSC_VCREDPRES = "Valor do Crédito Presumido";
inline constexpr std::string_view DSC_UFCONS = "Sigla da UF de consumo";

// Descriptions of the tax-reform groups.
inline constexpr std::string_view DSC_PDIF = "Percentual do diferimento";
inline constexpr std::string_view DSC_CCLASSTRIB = "Código de Classificação Tributária do IBS e CBS";
inline constexpr std::string_view DSC_VDIF = "Valor do Diferimento";
inline constexpr std::string_view DSC_VDEVTRIB = "Valor do tributo devolvido";

// Descriptions of transport, payment and the closing groups.
inline constexpr std::string_view DSC_PLACA = "Placa do Veículo";
inline constexpr std::string_view DSC_RNTC = "Registro Nacional de Transportador de Carga (ANTT)";
inline constexpr std::string_view DSC_DPAG = "Data de pagamento do Documento de Arrecadação";
inline constexpr std::string_view DSC_VPAG = "Valor do Pagamento";
inline constexpr std::string_view DSC_OBSFISCO = "Observações de interesse do Fisco";
// Shared by UFSaidaPais (layout 3.10 on) and UFEmbarq (earlier layouts), which carry the same
// field ID.
inline constexpr std::string_view DSC_UFEMBARQ = "Sigla da UF onde ocorrerá o embarque dos produtos";
inline constexpr std::string_view DSC_XLOCEMBARQ = "Local onde ocorrerá o embarque dos produtos";

}  // namespace quil
