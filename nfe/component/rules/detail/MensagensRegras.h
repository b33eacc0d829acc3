/*
 * Holds the fixed wording of the report: its header and the text for each rejection code. The rule
 * tables set a text beside its code and its test, and Rejeitar writes text, suffix and CR LF to
 * Erros, which is why no constant carries a line end. The item texts stop at an open "[nItem: "
 * that SufixoItem closes, while the rules on totals and payments pass an empty suffix. The
 * constants are views of literals, so they stay valid for the whole run of the program.
 */
#pragma once
// The rejection texts of the business rules, byte for byte as the
// authorities' reception services give them, quirks included: some end with
// a blank, one repeats "Rejeição:", three lack it. An item's text is
// followed by its number and "]".
#include <string_view>

namespace quil::regras {

// Written only when at least one rule failed. The blank at its end separates it from the
// document's number: number 123 gives "nota: 123" and then CR LF. The accented letters depend on
// this file's encoding, so saving it in another one can change the bytes of every text here.
inline constexpr std::string_view SCabecalho = "Erro(s) nas Regras de negócios da nota: ";

// --- Every document ---------------------------------------------------------------

inline constexpr std::string_view R701 = "701-Rejeição: Versão inválida";
inline constexpr std::string_view R502 =
    "502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos correspondentes";
// The blank before the closing quote is part of the text, and CR LF follows it directly.
inline constexpr std::string_view R897 = "897-Rejeição: Código numérico em formato inválido ";
inline constexpr std::string_view R226 = "226-Rejeição: Código da UF do Emitente diverge da UF autorizadora";
inline constexpr std::string_view R703 = "703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento";
inline constexpr std::string_view R228 = "228-Rejeição: Data de Emissão muito atrasada";
inline constexpr std::string_view R253 = "253-Rejeição: Digito Verificador da chave de acesso composta inválida";
inline constexpr std::string_view R270 = "270-Rejeição: Código Município do Fato Gerador: dígito inválido";
inline constexpr std::string_view R271 = "271-Rejeição: Código Município do Fato Gerador: difere da UF do emitente";
inline constexpr std::string_view R570 =
    "570-Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC";
inline constexpr std::string_view R571 =
    "571-Rejeição: Tipo de Emissão informado diferente de 3 para contingência SCAN";
inline constexpr std::string_view R713 =
    "713-Rejeição: Tipo de Emissão diferente de 6 ou 7 para contingência da SVC acessada";
// The compiler joins the two literals with nothing between them, so the blank that ends the first
// one must stay, or the text would read "doambiente". The same holds for the other texts split
// over lines.
inline constexpr std::string_view R252 =
    "252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente da NF-e difere do "
    "ambiente do Web Service)";
inline constexpr std::string_view R370 = "370-Rejeição: Nota Fiscal Avulsa com tipo de emissão inválido";
// One of the three without "Rejeição:"; the code and the dash still open the text.
inline constexpr std::string_view R556 =
    "556-Justificativa de entrada em contingência não deve ser informada para tipo de emissão normal";
// The counterpart of 556: that one speaks of a justification that should not be there, this one of
// a justification that is lacking. It has no "Rejeição:" either.
inline constexpr std::string_view R557 = "557-A Justificativa de entrada em contingência deve ser informada";
inline constexpr std::string_view R558 =
    "558-Rejeição: Data de entrada em contingência posterior a data de recebimento";
inline constexpr std::string_view R569 = "569-Rejeição: Data de entrada em contingência muito atrasada";
inline constexpr std::string_view R207 = "207-Rejeição: CNPJ do emitente inválido";
inline constexpr std::string_view R272 = "272-Rejeição: Código Município do Emitente: dígito inválido";
inline constexpr std::string_view R273 = "273-Rejeição: Código Município do Emitente: difere da UF do emitente";
inline constexpr std::string_view R229 = "229-Rejeição: IE do emitente não informada";
// Ends with a blank like 897, so trimming the constants would alter both.
inline constexpr std::string_view R209 = "209-Rejeição: IE do emitente inválida ";
inline constexpr std::string_view R208 = "208-Rejeição: CNPJ do destinatário inválido";
// The backslashes only escape the quotes for the compiler; the report shows "EX" in plain quotes.
inline constexpr std::string_view R513 =
    "513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada = \"EX\"";
inline constexpr std::string_view R276 = "276-Rejeição: Código Município do Local de Retirada: dígito inválido";
inline constexpr std::string_view R277 =
    "277-Rejeição: Código Município do Local de Retirada: difere da UF do Local de Retirada";
inline constexpr std::string_view R515 =
    "515-Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF entrega = \"EX\"";
inline constexpr std::string_view R278 = "278-Rejeição: Código Município do Local de Entrega: dígito inválido";
inline constexpr std::string_view R279 =
    "279-Rejeição: Código Município do Local de Entrega: difere da UF do Local de Entrega";
inline constexpr std::string_view R542 = "542-Rejeição: CNPJ do Transportador inválido";
inline constexpr std::string_view R543 = "543-Rejeição: CPF do Transportador inválido";
inline constexpr std::string_view R559 = "559-Rejeição: UF do Transportador não informada";
inline constexpr std::string_view R544 = "544-Rejeição: IE do Transportador inválida";

// --- NFC-e ---------------------------------------------------------------------------

inline constexpr std::string_view R704 = "704-Rejeição: NFC-e com Data-Hora de emissão atrasada";
inline constexpr std::string_view R705 = "705-Rejeição: NFC-e com data de entrada/saída";
inline constexpr std::string_view R706 = "706-Rejeição: NFC-e para operação de entrada";
// The third text without "Rejeição:".
inline constexpr std::string_view R707 = "707-NFC-e para operação interestadual ou com o exterior";
inline constexpr std::string_view R709 = "709-Rejeição: NFC-e com formato de DANFE inválido";
inline constexpr std::string_view R782 = "782-Rejeição: NFC-e não é autorizada pelo SCAN";
inline constexpr std::string_view R783 = "783-Rejeição: NFC-e não é autorizada pela SVC";
// The doubled "Rejeição:" is the repetition the header comment speaks of and has to stay.
inline constexpr std::string_view R715 = "715-Rejeição: Rejeição: NFC-e com finalidade inválida";
inline constexpr std::string_view R716 = "716-Rejeição: NFC-e em operação não destinada a consumidor final";
inline constexpr std::string_view R717 = "717-Rejeição: NFC-e em operação não presencial";
inline constexpr std::string_view R785 = "785-Rejeição: NFC-e com entrega a domicílio não permitida pela UF";
inline constexpr std::string_view R708 = "708-Rejeição: NFC-e não pode referenciar documento fiscal";
inline constexpr std::string_view R718 = "718-Rejeição: NFC-e não deve informar IE de Substituto Tributário";
inline constexpr std::string_view R787 =
    "787-Rejeição: NFC-e de entrega a domicílio sem a identificação do destinatário";
inline constexpr std::string_view R789 = "789-Rejeição: NFC-e para destinatário contribuinte de ICMS";
inline constexpr std::string_view R729 = "729-Rejeição: NFC-e com informação da IE do destinatário";
inline constexpr std::string_view R730 = "730-Rejeição: NFC-e com Inscrição Suframa";
inline constexpr std::string_view R753 = "753-Rejeição: NFC-e com Frete";
inline constexpr std::string_view R754 = "754-Rejeição: NFC-e com dados do Transportador";
inline constexpr std::string_view R786 = "786-Rejeição: NFC-e de entrega a domicílio sem dados do Transportador";
inline constexpr std::string_view R755 = "755-Rejeição: NFC-e com dados de Retenção do ICMS no Transporte";
inline constexpr std::string_view R756 = "756-Rejeição: NFC-e com dados do veículo de Transporte";
inline constexpr std::string_view R757 = "757-Rejeição: NFC-e com dados de Reboque do veículo de Transporte";
inline constexpr std::string_view R758 = "758-Rejeição: NFC-e com dados do Vagão de Transporte";
inline constexpr std::string_view R759 = "759-Rejeição: NFC-e com dados da Balsa de Transporte";
inline constexpr std::string_view R760 = "760-Rejeição: NFC-e com dados de cobrança (Fatura, Duplicata)";
// Code 769 has two texts, so the constant's name carries the model. A look-up by code alone could
// not tell this one from R769NFe.
inline constexpr std::string_view R769NFCe = "769-Rejeição: NFC-e deve possuir o grupo de Formas de Pagamento";
inline constexpr std::string_view R762 = "762-Rejeição: NFC-e com dados de compras (Empenho, Pedido, Contrato)";
inline constexpr std::string_view R763 = "763-Rejeição: NFC-e com dados de aquisição de Cana";

// --- NF-e ----------------------------------------------------------------------------

inline constexpr std::string_view R504 = "504-Rejeição: Data de Entrada/Saída posterior ao permitido";
inline constexpr std::string_view R505 = "505-Rejeição: Data de Entrada/Saída anterior ao permitido";
inline constexpr std::string_view R506 = "506-Rejeição: Data de Saída menor que a Data de Emissão";
inline constexpr std::string_view R710 = "710-Rejeição: NF-e com formato de DANFE inválido";
inline constexpr std::string_view R711 = "711-Rejeição: NF-e com contingência off-line";
inline constexpr std::string_view R254 = "254-Rejeição: NF-e complementar não possui NF referenciada";
inline constexpr std::string_view R255 = "255-Rejeição: NF-e complementar possui mais de uma NF referenciada";
inline constexpr std::string_view R269 =
    "269-Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada";
inline constexpr std::string_view R678 = "678-Rejeição: NF referenciada com UF diferente da NF-e complementar";
inline constexpr std::string_view R321 = "321-Rejeição: NF-e devolução não possui NF referenciada";
inline constexpr std::string_view R794 = "794-Rejeição: NF-e com indicativo de NFC-e com entrega a domicílio";
inline constexpr std::string_view R237 = "237-Rejeição: CPF do destinatário inválido";
inline constexpr std::string_view R721 = "721-Rejeição: Operação interestadual deve informar CNPJ ou CPF";
inline constexpr std::string_view R723 =
    "723-Rejeição: Operação interna com idEstrangeiro informado deve ser para consumidor final";
inline constexpr std::string_view R724 = "724-Rejeição: NF-e sem o nome do destinatário";
inline constexpr std::string_view R726 = "726-Rejeição: NF-e sem a informação de endereço do destinatário";
inline constexpr std::string_view R509 =
    "509-Rejeição: Informado código de município diferente de \"9999999\" para operação com o exterior";
inline constexpr std::string_view R727 = "727-Rejeição: Operação com Exterior e UF diferente de EX";
inline constexpr std::string_view R771 = "771-Rejeição: Operação Interestadual e UF de destino com EX";
inline constexpr std::string_view R773 =
    "773-Rejeição: Operação Interna e UF de destino difere da UF do emitente - não presencial";
inline constexpr std::string_view R790 = "790-Rejeição: Operação com Exterior para destinatário Contribuinte de ICMS";
inline constexpr std::string_view R768 = "768-Rejeição: NF-e não deve possuir o grupo de Formas de Pagamento";
// Shares its code with R769NFCe and differs from it only in the model it names.
inline constexpr std::string_view R769NFe = "769-Rejeição: NF-e deve possuir o grupo de Formas de Pagamento";
inline constexpr std::string_view R864 =
    "864-Rejeição: NF-e com indicativo de Operação presencial, fora do estabelecimento e não informada NF "
    "referenciada";
inline constexpr std::string_view R868 = "868-Rejeição: Grupos Veiculo Transporte e Reboque não devem ser informados";

// --- Billing and the parties authorised to fetch the XML -------------------------------

inline constexpr std::string_view R895 = "895-Rejeição: Valor do Desconto da Fatura maior que Valor Original da Fatura";
inline constexpr std::string_view R902 =
    "902-Rejeição: Valor Liquido da Fatura difere do Valor Original menos o Valor do Desconto";
inline constexpr std::string_view R857 = "857-Rejeição: Número da parcela inválido ou não informado";
inline constexpr std::string_view R894 =
    "894-Rejeição: Data de vencimento da parcela não informada ou menor que Data de Emissão";
inline constexpr std::string_view R867 =
    "867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de vencimento da parcela "
    "anterior";
inline constexpr std::string_view R851 = "851-Rejeição: Soma do valor das parcelas difere do Valor Líquido da Fatura";
inline constexpr std::string_view R325 = "325-Rejeição: CPF autorizado para download inválido";
inline constexpr std::string_view R323 = "323-Rejeição: CNPJ autorizado para download inválido";

// --- Items (then the item's number and "]") --------------------------------------------

inline constexpr std::string_view R777 = "777-Rejeição: Obrigatória a informação do NCM completo [nItem: ";
// Given for csosn101, csosn201, csosn202 and csosn203.
inline constexpr std::string_view R383 = "383-Rejeição: NFC-e Item com CSOSN indevido [nItem: ";
// Given for cst10, cst30, cst50, cst51 and cst70.
inline constexpr std::string_view R766 = "766-Rejeição: NFC-e Item com CST indevido [nItem: ";
// Covers an item without any CFOP as well as one whose digits are not found in CFOPsNFCe.
inline constexpr std::string_view R725 = "725-Rejeição: NFC-e com CFOP inválido [nItem: ";
// An item that gets this text is also left out of the product and ICMS sums, since Somar looks at
// the same indicator.
inline constexpr std::string_view R774 = "774-Rejeição: NFC-e com indicador de item não participante do total [nItem: ";
// The group counts as present as soon as the chassi is filled; the other vehicle fields are not
// looked at.
inline constexpr std::string_view R736 = "736-Rejeição: NFC-e com grupo de Veículos novos [nItem: ";
inline constexpr std::string_view R738 = "738-Rejeição: NFC-e com grupo de Armamentos [nItem: ";
inline constexpr std::string_view R348 = "348-Rejeição: NFC-e com grupo RECOPI [nItem: ";
// Comes together with 766 for the same item, because cst51 breaks both rules.
inline constexpr std::string_view R740 = "740-Rejeição: NFC-e com CST 51-Diferimento [nItem: ";
inline constexpr std::string_view R741 = "741-Rejeição: NFC-e com Partilha de ICMS entre UF [nItem: ";
// A filled cEnq is enough to bring this text, even where the IPI amounts are all zero.
inline constexpr std::string_view R742 = "742-Rejeição: NFC-e com grupo do IPI [nItem: ";
// Also given for an item whose CFOP begins with 3, though it may carry no import tax.
inline constexpr std::string_view R743 = "743-Rejeição: NFC-e com grupo do II [nItem: ";
// One positive figure among base, rate, quantity, unit rate and amount is enough; 749 tests the
// COFINS in the same way.
inline constexpr std::string_view R746 = "746-Rejeição: NFC-e com grupo do PIS-ST [nItem: ";
inline constexpr std::string_view R749 = "749-Rejeição: NFC-e com grupo da COFINS-ST [nItem: ";
// Given only for documents of normal purpose, and only beyond the tolerance of a cent.
inline constexpr std::string_view R629 =
    "629-Rejeição: Valor do Produto difere do produto Valor Unitário de Comercialização e Quantidade Comercial "
    "[nItem: ";
// Compares the same vProd as 629, so a wrong vProd tends to bring both lines for one item.
inline constexpr std::string_view R630 =
    "630-Rejeição: Valor do Produto difere do produto Valor Unitário de Tributação e Quantidade Tributável [nItem: ";
// Limited to normal documents and to cst00, cst10, cst20 and cst70. A base of 100.00 at 18 percent
// expects 18.00.
inline constexpr std::string_view R528 = "528-Rejeição: Valor do ICMS difere do produto BC e Alíquota [nItem: ";
// Depends on the item's reason for the exemption, mdiSuframa, and on the recipient's empty ISUF,
// so several items can repeat it for one absent registration.
inline constexpr std::string_view R625 =
    "625-Rejeição: Inscrição SUFRAMA deve ser informada na venda com isenção para ZFM [nItem: ";
// The registration belongs to the issuer, so a document without it brings this line for each item
// with ISSQN data.
inline constexpr std::string_view R530 =
    "530-Rejeição: Operação com tributação de ISSQN sem informar a Inscrição Municipal [nItem: ";
// Not given when the town code is zero, which counts as not informed.
inline constexpr std::string_view R287 = "287-Rejeição: Código Município do FG - ISSQN: dígito inválido [nItem: ";
// "SEM GTIN" and blank text do not lead here; blank text is the matter of 889.
inline constexpr std::string_view R611 = "611-Rejeição: GTIN (cEAN) inválido [nItem: ";
// Tested apart from 611, so a single code can bring both lines.
inline constexpr std::string_view R882 = "882-Rejeição: GTIN (cEAN) com prefixo inválido [nItem: ";
// Given when cEAN holds a code while cEANTrib is blank or says "SEM GTIN".
inline constexpr std::string_view R885 =
    "885-Rejeição: GTIN informado, mas não informado o GTIN da unidade tributável [nItem: ";
inline constexpr std::string_view R612 = "612-Rejeição: GTIN da unidade tributável (cEANTrib) inválido [nItem: ";
inline constexpr std::string_view R884 =
    "884-Rejeição: GTIN da unidade tributável (cEANTrib) com prefixo inválido [nItem: ";
// The reverse of 885. If cEAN is blank and does not say "SEM GTIN", 889 comes with it.
inline constexpr std::string_view R886 =
    "886-Rejeição: GTIN da unidade tributável informado, mas não informado o GTIN [nItem: ";
// "SEM GTIN" satisfies this rule; only blank text in cEAN fails it.
inline constexpr std::string_view R889 = "889-Rejeição: Obrigatória a informação do GTIN para o produto [nItem: ";
// Asks only that the CNPJ be there; whether it is valid is the question of 489.
inline constexpr std::string_view R879 =
    "879-Rejeição: Informado item Produzido em Escala NÃO Relevante e não informado CNPJ do Fabricante [nItem: ";
// An empty CNPJFab does not bring this text, only one that ValidarCNPJ refuses.
inline constexpr std::string_view R489 = "489-Rejeição: CNPJFab informado inválido (DV ou zeros) [nItem: ";
// In the rules this concerns one product alone: the one with the code GLP whose taxable unit is
// not KG.
inline constexpr std::string_view R854 =
    "854-Rejeição: Unidade Tributável (tag:uTrib) incompatível com produto informado [nItem: ";
// The date the rule compares with is the document's issue date, dEmi.
inline constexpr std::string_view R877 = "877-Rejeição: Data de fabricação maior que a data de processamento [nItem: ";
// Given when the expiry lies before the date of manufacture; the same day passes. The suffix names
// the item and not the batch, so two faulty batches of one item give two equal lines.
inline constexpr std::string_view R870 = "870-Rejeição: Data de validade incompatível com data de fabricação [nItem: ";
// Given once for each medicine entry with a cProdANVISA, when the item has no batch and no
// exemption applies.
inline constexpr std::string_view R873 =
    "873-Rejeição: Operação com medicamentos e não informado os campos de rastreabilidade [nItem: ";
// One positive percentage among the three is enough.
inline constexpr std::string_view R461 =
    "461-Rejeição: Informado campos de percentual de GLP e/ou GLGNn e/ou GLGNi para produto diferente de GLP "
    "[nItem: ";
// Given for the GLP product even when all three percentages are left at zero, as their sum is then
// 0 and not 100.
inline constexpr std::string_view R855 =
    "855-Rejeição: Somatório percentuais de GLP derivado do petróleo, GLGNn e GLGNi diferente de 100 [nItem: ";

// --- Totals ----------------------------------------------------------------------------

inline constexpr std::string_view R772 = "772-Rejeição: Operação Interestadual e UF de destino igual à UF do emitente";
// The sum behind this text and those of 532, 533, 534 and 564 takes in only items that count
// towards the total.
inline constexpr std::string_view R531 = "531-Rejeição: Total da BC ICMS difere do somatório dos itens";
inline constexpr std::string_view R532 = "532-Rejeição: Total do ICMS difere do somatório dos itens";
// Unlike 531 and 532, this sum is taken over all items, those outside the document's total
// included.
inline constexpr std::string_view R795 = "795-Rejeição: Total do ICMS desonerado difere do somatório dos itens";
inline constexpr std::string_view R533 = "533-Rejeição: Total da BC ICMS-ST difere do somatório dos itens";
inline constexpr std::string_view R534 = "534-Rejeição: Total do ICMS-ST difere do somatório dos itens";
// The text speaks of services, yet their value enters the sum only in adjustment documents;
// otherwise the sum holds goods alone.
inline constexpr std::string_view R564 = "564-Rejeição: Total do Produto / Serviço difere do somatório dos itens";
inline constexpr std::string_view R535 = "535-Rejeição: Total do Frete difere do somatório dos itens";
inline constexpr std::string_view R536 = "536-Rejeição: Total do Seguro difere do somatório dos itens";
inline constexpr std::string_view R537 = "537-Rejeição: Total do Desconto difere do somatório dos itens";
inline constexpr std::string_view R601 = "601-Rejeição: Total do II difere do somatório dos itens";
inline constexpr std::string_view R538 = "538-Rejeição: Total do IPI difere do somatório dos itens";
// The sum leaves out items taken for services; their PIS is compared under 608 and their COFINS
// under 609.
inline constexpr std::string_view R602 = "602-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS";
inline constexpr std::string_view R603 = "603-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS";
inline constexpr std::string_view R604 = "604-Rejeição: Total do vOutro difere do somatório dos itens";
// Compared with the vPIS of ISSQNtot, not with the one in ICMSTot that 602 uses.
inline constexpr std::string_view R608 = "608-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ISSQN";
inline constexpr std::string_view R609 =
    "609-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ISSQN";
inline constexpr std::string_view R861 = "861-Rejeição: Total do FCP difere do somatório dos itens";
// This text and those of 859 and 863 are given only when NFe55() holds, while 861 applies to every
// model.
inline constexpr std::string_view R862 = "862-Rejeição: Total do FCP ST difere do somatório dos itens";
inline constexpr std::string_view R859 =
    "859-Rejeição: Total do FCP retido anteriormente por Substituição Tributária difere do somatório dos itens";
inline constexpr std::string_view R863 = "863-Rejeição: Total do IPI devolvido difere do somatório dos itens";
// Withheld for a document with an import item, and also when the total matches after adding the
// exempted ICMS back.
inline constexpr std::string_view R610 =
    "610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF.";
inline constexpr std::string_view R685 =
    "685-Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens";

// --- Payments --------------------------------------------------------------------------

inline constexpr std::string_view R767 =
    "767-Rejeição: NFC-e com somatório dos pagamentos diferente do total da Nota Fiscal";
// Used for an NFC-e of layout 4.00 that has a payment marked fpSemPagamento.
inline constexpr std::string_view R899 = "899-Rejeição: Informado incorretamente o campo meio de pagamento";
// Only a shortfall brings this text, and only on an NFC-e; paying too much is left to 866 and 869.
inline constexpr std::string_view R865 = "865-Rejeição: Total dos pagamentos menor que o total da nota";
// Payments of 100.00 for a total of 95.00 with vTroco at zero lead here.
inline constexpr std::string_view R866 =
    "866-Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior que o total da nota";
// Given when there is change but payments less change do not equal the total. Payments below the
// total then fail as well, beside 865 on an NFC-e.
inline constexpr std::string_view R869 = "869-Rejeição: Valor do troco incorreto";
// For returns in layout 4.00, once for each payment of another kind. No suffix tells the payments
// apart, so the lines are identical.
inline constexpr std::string_view R871 =
    "871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem Pagamento";

}  // namespace quil::regras
