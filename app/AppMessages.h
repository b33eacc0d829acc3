#pragma once
// The download application's own texts, as the user sees them.
#include <string_view>

namespace quil::app {

inline constexpr std::string_view SCaptionMain = "VOQ_DLXML - Download de XMLs SAT de seus Clientes";
inline constexpr std::string_view SCaptionNovaVersao = "Form1";
inline constexpr std::string_view SCaptionAtualizar = "Aviso de atualização obrigatória";
inline constexpr std::string_view SCaptionResumo = "Resumo";

// What this build says of itself; the start-up check compares the build
// number with the newest one the server knows.
inline constexpr std::string_view SVersionLine = "VERSÃO:  1.2.3 - 09/09/2025 - 16:16h";
inline constexpr std::string_view SBuildNumber = "5";

inline constexpr std::string_view SAdminAccessCode = "58306274";

inline constexpr std::string_view SServerUnreachable = "Não consegui acessar o servidor na nuvem !";
// The program's start: its settings beside it that are there but cannot be
// read, or a start that failed otherwise; the reading's or the failure's
// own text follows. The program ends after saying it.
inline constexpr std::string_view SConfiguracaoIlegivel =
    "Não foi possível ler a configuração do programa (%s). O programa será encerrado.";
inline constexpr std::string_view SInicioFalhou =
    "Não foi possível iniciar o programa (%s). O programa será encerrado.";
inline constexpr std::string_view SEmailInvalido = "Email inválido !";
inline constexpr std::string_view SEmailNaoLocalizado = "Email não localizado !";
inline constexpr std::string_view SInformeEmail = "Informe o email !";
inline constexpr std::string_view SSemArquivo = "Não existe aquivo para download !";
inline constexpr std::string_view SNenhumArquivo = "Nenhum arquivo encontrado !";
inline constexpr std::string_view SAguarde = "Aguarde...";
inline constexpr std::string_view SFiltrando = "Filtrando arquivos - Aguarde...";
inline constexpr std::string_view SBaixando = "Baixando - Aguarde...";
inline constexpr std::string_view SPreparando = "Aguarde - Preparando relatorio...";
inline constexpr std::string_view SConcluido = "Processo concluido !";
// Rows whose file name would not be a plain name inside the chosen folder;
// the numbers follow, one per line.
inline constexpr std::string_view SNumerosRecusados =
    "Os documentos abaixo não foram gravados: o número do arquivo não é um nome válido.";

// Files written to disk that the coupon summary or the invoice reader could
// not read; each number follows on a line of its own with the reason.
inline constexpr std::string_view SNotasNaoLidas = "Os documentos abaixo foram gravados, mas não puderam ser lidos:";
// Under the month report's CFOP lines, for each invoice of the report they
// leave out because its file could not be read (or written): the number
// the report's row shows, then its value.
inline constexpr std::string_view SNotaForaDosCfop = "Nota %s fora dos CFOP (arquivo não lido): R$ %s";
// Why the coupon summary could not read a file; the system's or the
// parser's own text, or the value refused, follows.
inline constexpr std::string_view SMotivoArquivoIlegivel = "não foi possível ler o arquivo (%s)";
// A document stored without a byte, and an invoice file the reader finds
// no invoice in.
inline constexpr std::string_view SMotivoArquivoVazio = "o arquivo está vazio";
inline constexpr std::string_view SMotivoSemNFe = "o arquivo não contém nenhuma NF-e";
// A coupon file the coupon summary finds no coupon (sale or cancellation)
// in.
inline constexpr std::string_view SMotivoSemCFe = "o arquivo não contém nenhum CF-e";
inline constexpr std::string_view SMotivoXmlMalformado = "o XML está incompleto ou malformado (%s)";
inline constexpr std::string_view SMotivoNumeroCupom = "o número do cupom (nCFe) não é um número: \"%s\"";
// The element's name, then its text.
inline constexpr std::string_view SMotivoValorInvalido = "o valor de %s não é um número: \"%s\"";
// Closes a warning's list shown in part: how many lines are left out.
inline constexpr std::string_view SEMais = "... e mais %d (a lista completa está nos detalhes)";

// A download asked to stop by "Sair" or by closing the window.
inline constexpr std::string_view SDownloadEmAndamento = "Há um download em andamento. Deseja interromper e sair?";

// The program leaves, as the user asked, with a month's download begun:
// how many of the month's files were written, of how many, and the folder.
inline constexpr std::string_view SDownloadIncompleto =
    "O download foi interrompido: %d de %d arquivos do mês foram gravados na pasta %s, "
    "sem o resumo e o relatório do mês.\r\n"
    "Baixe o mês de novo para completá-lo.";

// Files and folders that could not be written: the path, then the reason.
inline constexpr std::string_view SErroCriarPasta = "Não foi possível criar a pasta %s: %s";
inline constexpr std::string_view SErroGravarArquivo = "Não foi possível gravar o arquivo %s: %s";
// The file, its folder, the reason and how many files were written before it.
inline constexpr std::string_view SDownloadInterrompido =
    "Não foi possível gravar o arquivo %s na pasta %s: %s.\r\n"
    "O download foi interrompido. Arquivos gravados antes dele: %d.";

// The reasons of the system's failures, as the messages above tell them.
inline constexpr std::string_view SMotivoPermissao = "permissão negada";
inline constexpr std::string_view SMotivoDiscoCheio = "não há espaço livre no disco";
inline constexpr std::string_view SMotivoCota = "a cota de disco foi excedida";
inline constexpr std::string_view SMotivoSomenteLeitura = "o disco é somente leitura";
inline constexpr std::string_view SMotivoArquivoExiste = "já existe um arquivo com esse nome";
inline constexpr std::string_view SMotivoPastaExiste = "já existe uma pasta com esse nome";
inline constexpr std::string_view SMotivoNaoEPasta = "uma parte do caminho não é uma pasta";
inline constexpr std::string_view SMotivoNaoExiste = "a pasta não existe";
inline constexpr std::string_view SMotivoNomeLongo = "o nome é longo demais";
inline constexpr std::string_view SMotivoArquivoGrande = "o arquivo é grande demais";
inline constexpr std::string_view SMotivoEntradaSaida = "erro de leitura ou gravação no disco";
inline constexpr std::string_view SMotivoLinks = "há atalhos (links) demais no caminho";
inline constexpr std::string_view SMotivoArquivosAbertos = "há arquivos abertos demais";
// Any other system error, with its number.
inline constexpr std::string_view SMotivoOutro = "erro %d do sistema";

// The update link as the server gave it.
inline constexpr std::string_view SLinkNaoAberto =
    "Não foi possível abrir o endereço de download da nova versão:\r\n%s\r\n"
    "Verifique a conexão e tente novamente, ou abra o endereço no navegador.";

inline constexpr std::string_view SAtualizarAviso =
    "O sistema será fechado e o download será iniciado.\r"
    "Quando terminar o download, descompacte o arquivo baixado e execute o VOQ_XMLSAT.exe";

// SQL texts; values are appended quoted.
inline constexpr std::string_view SqlVersao =
    "SELECT AP_CONTEUDO_INT,AP_CONTEUDO_STR,AP_DESCR from VOQ_SADp WHERE AP_PARAMETRO=";
inline constexpr std::string_view SqlUsuario = "SELECT * FROM VOQ_SADu WHERE AU_EMAIL =";
inline constexpr std::string_view SqlTodosCnpj =
    "SELECT AD_CNPJ AS AU_CNPJ FROM VOQ_SAD GROUP BY AD_CNPJ ORDER BY AD_CNPJ";
inline constexpr std::string_view SqlEmpresas = "SELECT M00_FANT,M00_CNPJ FROM M00 where M00_CNPJ IN(";
inline constexpr std::string_view SqlEmpresasFim = ")  GROUP BY M00_FANT,M00_CNPJ";
inline constexpr std::string_view SqlContagem = "SELECT COUNT(*) AS QuantidadeDeRegistros FROM VOQ_SAD where AD_CNPJ=";
inline constexpr std::string_view SqlMes =
    "SELECT *,LEFT(right(AD_NUMERO,16),6) as X_NUMERO FROM VOQ_SAD where AD_CNPJ=";
inline constexpr std::string_view SqlRelatorio = "SELECT * FROM VOQ_SAD where AD_CNPJ=";
// The report lists the month's invoices, in number order: its total and its
// CFOP lines, which the invoices give, then speak of the same documents.
inline constexpr std::string_view SqlRelatorioFim = " AND AD_TIPO='1' order by CAST(AD_NUMEROCFE AS INT)";
inline constexpr std::string_view SqlEData = " AND AD_DATA=";

}  // namespace quil::app
