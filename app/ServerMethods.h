#pragma once
// The proxy of the cloud application server's methods, and the one road by
// which the application reads the cloud database: SelectMemTable.
//
// Ownership follows the instance-owner flag of the proxy (set by default):
// when set, a datasets argument is freed once sent, a JSON object argument
// goes to the command, and a returned datasets list stays the command's,
// freed at its next execution or with the proxy. When clear, arguments stay
// the caller's and returned lists become the caller's.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/data/DataSetJson.h"
#include "platform/rest/DSRestClient.h"

namespace quil {

class TJsonObject;

// Parameter metadata of each server method, inputs first, the return value
// last and nameless.
inline constexpr TDSRestParameterMetaData TServerMethods1_EchoString[] = {{"Value", 1, 26, "string"},
                                                                          {"", 4, 26, "string"}};
inline constexpr TDSRestParameterMetaData TServerMethods1_ReverseString[] = {{"Value", 1, 26, "string"},
                                                                             {"", 4, 26, "string"}};
inline constexpr TDSRestParameterMetaData TServerMethods1_RetornaGrid[] = {
    {"_Tabela", 1, 26, "string"}, {"_Coluna", 1, 26, "string"},  {"_Conteudo", 1, 26, "string"},
    {"_tipo", 1, 26, "string"},   {"_Empresa", 1, 26, "string"}, {"", 4, 37, "TFDJSONDataSets"}};
inline constexpr TDSRestParameterMetaData TServerMethods1_RetornaGrid_Cache[] = {
    {"_Tabela", 1, 26, "string"}, {"_Coluna", 1, 26, "string"},  {"_Conteudo", 1, 26, "string"},
    {"_tipo", 1, 26, "string"},   {"_Empresa", 1, 26, "string"}, {"", 4, 26, "String"}};
inline constexpr TDSRestParameterMetaData TServerMethods1_IncluirPedido[] = {{"_sRegistros", 1, 37, "TFDJSONDataSets"},
                                                                             {"", 4, 37, "TFDJSONDataSets"}};
inline constexpr TDSRestParameterMetaData TServerMethods1_IncluirPedido_Cache[] = {
    {"_sRegistros", 1, 37, "TFDJSONDataSets"}, {"", 4, 26, "String"}};
inline constexpr TDSRestParameterMetaData TServerMethods1_RetornaCapaPedidoCliente[] = {
    {"_sEmpresa", 1, 26, "string"}, {"_sIMEI", 1, 26, "string"}, {"", 4, 37, "TFDJSONDataSets"}};
inline constexpr TDSRestParameterMetaData TServerMethods1_RetornaCapaPedidoCliente_Cache[] = {
    {"_sEmpresa", 1, 26, "string"}, {"_sIMEI", 1, 26, "string"}, {"", 4, 26, "String"}};
inline constexpr TDSRestParameterMetaData TServerMethods1_AtualizarValidade[] = {{"_iLanc", 1, 26, "string"},
                                                                                 {"_sNovaData", 1, 26, "string"}};
inline constexpr TDSRestParameterMetaData TServerMethods1_RetornaEndereco[] = {
    {"_sEmpresa", 1, 26, "string"}, {"_sCEP", 1, 26, "string"}, {"", 4, 37, "TFDJSONDataSets"}};
inline constexpr TDSRestParameterMetaData TServerMethods1_RetornaEndereco_Cache[] = {
    {"_sEmpresa", 1, 26, "string"}, {"_sCEP", 1, 26, "string"}, {"", 4, 26, "String"}};
inline constexpr TDSRestParameterMetaData TServerMethods1_ValidarCpf[] = {{"cpf", 1, 26, "string"},
                                                                          {"", 4, 4, "Boolean"}};
inline constexpr TDSRestParameterMetaData TServerMethods1_ValidaCNPJ[] = {{"I", 1, 26, "string"},
                                                                          {"", 4, 4, "Boolean"}};
inline constexpr TDSRestParameterMetaData TServerMethods1_SelectCloud[] = {{"_sSQL_Text", 1, 26, "string"},
                                                                           {"", 4, 37, "TFDJSONDataSets"}};
inline constexpr TDSRestParameterMetaData TServerMethods1_SelectCloud_Cache[] = {{"_sSQL_Text", 1, 26, "string"},
                                                                                 {"", 4, 26, "String"}};
inline constexpr TDSRestParameterMetaData TServerMethods1_ExecuteCloud[] = {{"_sSQL_Texto", 1, 26, "string"},
                                                                            {"", 4, 4, "Boolean"}};
inline constexpr TDSRestParameterMetaData TServerMethods1_UpdateImagem[] = {{"aJSONo", 1, 37, "TJSONObject"},
                                                                            {"_sEmpresa", 1, 26, "string"},
                                                                            {"_sTipo", 1, 26, "string"},
                                                                            {"", 4, 4, "Boolean"}};

class TServerMethods1Client : public TDSAdminRestClient {
public:
  explicit TServerMethods1Client(TDSRestConnection& ARestConnection);
  TServerMethods1Client(TDSRestConnection& ARestConnection, bool AInstanceOwner);
  ~TServerMethods1Client() override;

  std::string EchoString(std::string_view Value, std::string_view ARequestFilter = {});
  std::string ReverseString(std::string_view Value, std::string_view ARequestFilter = {});
  TFDJSONDataSets* RetornaGrid(std::string_view _Tabela, std::string_view _Coluna, std::string_view _Conteudo,
                               std::string_view _tipo, std::string_view _Empresa, std::string_view ARequestFilter = {});
  IDSRestCachedTFDJSONDataSets RetornaGrid_Cache(std::string_view _Tabela, std::string_view _Coluna,
                                                 std::string_view _Conteudo, std::string_view _tipo,
                                                 std::string_view _Empresa, std::string_view ARequestFilter = {});
  TFDJSONDataSets* IncluirPedido(TFDJSONDataSets* _sRegistros, std::string_view ARequestFilter = {});
  IDSRestCachedTFDJSONDataSets IncluirPedido_Cache(TFDJSONDataSets* _sRegistros, std::string_view ARequestFilter = {});
  TFDJSONDataSets* RetornaCapaPedidoCliente(std::string_view _sEmpresa, std::string_view _sIMEI,
                                            std::string_view ARequestFilter = {});
  IDSRestCachedTFDJSONDataSets RetornaCapaPedidoCliente_Cache(std::string_view _sEmpresa, std::string_view _sIMEI,
                                                              std::string_view ARequestFilter = {});
  void AtualizarValidade(std::string_view _iLanc, std::string_view _sNovaData);
  TFDJSONDataSets* RetornaEndereco(std::string_view _sEmpresa, std::string_view _sCEP,
                                   std::string_view ARequestFilter = {});
  IDSRestCachedTFDJSONDataSets RetornaEndereco_Cache(std::string_view _sEmpresa, std::string_view _sCEP,
                                                     std::string_view ARequestFilter = {});
  bool ValidarCpf(std::string_view cpf, std::string_view ARequestFilter = {});
  bool ValidaCNPJ(std::string_view I, std::string_view ARequestFilter = {});
  TFDJSONDataSets* SelectCloud(std::string_view _sSQL_Text, std::string_view ARequestFilter = {});
  IDSRestCachedTFDJSONDataSets SelectCloud_Cache(std::string_view _sSQL_Text, std::string_view ARequestFilter = {});
  bool ExecuteCloud(std::string_view _sSQL_Texto, std::string_view ARequestFilter = {});
  bool UpdateImagem(TJsonObject* aJSONo, std::string_view _sEmpresa, std::string_view _sTipo,
                    std::string_view ARequestFilter = {});

private:
  using TCommandField = std::unique_ptr<TDSRestCommand>;
  // The field's command, created and prepared on first use.
  template <size_t N>
  TDSRestCommand& Command(TCommandField& Field, std::string_view RequestType, std::string_view Text,
                          const TDSRestParameterMetaData (&MetaData)[N]);
  void SetDataSets(TDSRestCommand& Command, int Ordinal, TFDJSONDataSets* Value);
  TFDJSONDataSets* DataSetsResult(TDSRestCommand& Command, int Ordinal);

  TCommandField FEchoStringCommand;
  TCommandField FReverseStringCommand;
  TCommandField FRetornaGridCommand;
  TCommandField FRetornaGridCommand_Cache;
  TCommandField FIncluirPedidoCommand;
  TCommandField FIncluirPedidoCommand_Cache;
  TCommandField FRetornaCapaPedidoClienteCommand;
  TCommandField FRetornaCapaPedidoClienteCommand_Cache;
  TCommandField FAtualizarValidadeCommand;
  TCommandField FRetornaEnderecoCommand;
  TCommandField FRetornaEnderecoCommand_Cache;
  TCommandField FValidarCpfCommand;
  TCommandField FValidaCNPJCommand;
  TCommandField FSelectCloudCommand;
  TCommandField FSelectCloudCommand_Cache;
  TCommandField FExecuteCloudCommand;
  TCommandField FUpdateImagemCommand;
};

// The proxy of the call in progress; nullptr between calls. It belongs to
// the thread making the call while the call lasts.
extern std::unique_ptr<TServerMethods1Client> ClientREST;

// Runs one SQL text on the cloud database through a proxy of its own (held
// in ClientREST for the call) and gives the datasets of the answer; nothing
// when the call failed (server unreachable, an error answer, a malformed
// answer, a stop). It touches no table, so that a window may run it on
// another thread than its own while it keeps handling its messages.
std::optional<TFDJSONDataSets> SelectCloudDataSets(TDSRestConnection& Connection, std::string_view Sql);

// Puts an answer's one dataset into Table: its fields replace the table's
// data fields, its rows the table's rows, and the table lands on its first
// row. True on success. No answer, or other than one dataset, returns false
// and leaves Table closed and without data fields, so that a caller can
// never read the rows of an earlier call as this call's answer.
bool FillMemTable(std::optional<TFDJSONDataSets> Answer, TFDMemTable& Table);

// The two on one thread: one SQL text's answer into Table.
bool SelectMemTable(TDSRestConnection& Connection, std::string_view Sql, TFDMemTable& Table);

// Runs one SQL text with ExecuteCloud, the same way; true when the server
// carried the call out (its own answer is not looked at).
bool ExecuteSQL(TDSRestConnection& Connection, std::string_view Sql);

}  // namespace quil
