/*
 * Calls the server's remote methods over REST and brings their answers into memory tables. Each
 * proxy method gets its command from Command(), sets the inputs by ordinal, executes, and reads
 * the result from the ordinal after the last input; the _Cache forms return a handle instead of
 * the datasets. FInstanceOwner decides who frees the lists that go in and out. The free functions
 * at the end make one proxy per call and turn exceptions into an empty answer or false, so their
 * callers check results rather than catch.
 */
#include "app/ServerMethods.h"

#include <utility>

#include "foundation/json/Json.h"

namespace quil {

// Filled by TCallProxy for one call and null between calls. A call begun inside another would
// replace the proxy the outer one is using, so they must run one after the other.
std::unique_ptr<TServerMethods1Client> ClientREST;

TServerMethods1Client::TServerMethods1Client(TDSRestConnection& ARestConnection)
    : TDSAdminRestClient(ARestConnection) {}

TServerMethods1Client::TServerMethods1Client(TDSRestConnection& ARestConnection, bool AInstanceOwner)
    : TDSAdminRestClient(ARestConnection, AInstanceOwner) {}

TServerMethods1Client::~TServerMethods1Client() = default;

// Builds the command on the first use of Field and returns the same one afterwards. RequestType,
// Text and MetaData count only on that first use, so a field must not be shared by methods that
// differ in them.
template <size_t N>
TDSRestCommand& TServerMethods1Client::Command(TCommandField& Field, std::string_view RequestType,
                                               std::string_view Text, const TDSRestParameterMetaData (&MetaData)[N]) {
  if (!Field) {
    auto command = std::make_unique<TDSRestCommand>(FConnection);
    command->SetRequestType(std::string(RequestType));
    command->SetText(std::string(Text));
    command->Prepare(MetaData);
    // Stored only once Prepare has returned: if it raises, Field stays empty and the next call
    // builds the command again.
    Field = std::move(command);
  }
  return *Field;
}

// Sends the list as a JSON array, or a null parameter when there is no list. With FInstanceOwner
// the list is deleted here, before the command executes, so the caller must not touch it again
// even if the call then fails.
void TServerMethods1Client::SetDataSets(TDSRestCommand& Command, int Ordinal, TFDJSONDataSets* Value) {
  if (!Value) {
    Command.Parameters(Ordinal).SetNull();
    return;
  }
  auto json = std::make_unique<TJsonArray>();
  Value->ToJson(*json);
  // The array has no other owner once released; the parameter takes it over.
  Command.Parameters(Ordinal).SetJSONValue(json.release(), true);
  if (FInstanceOwner) delete Value;
}

// Turns the result parameter into a list of its own, or nullptr when the server answered null.
// With FInstanceOwner the command keeps the list and the caller must not delete it; otherwise the
// caller owns it.
TFDJSONDataSets* TServerMethods1Client::DataSetsResult(TDSRestCommand& Command, int Ordinal) {
  TDSRestParameter& result = Command.Parameters(Ordinal);
  if (result.IsNull()) return nullptr;
  // A missing value and a value of another JSON type both come out as null here, and both raise.
  const auto* json = dynamic_cast<const TJsonArray*>(result.GetJSONValue());
  if (!json) throw EDataSetJsonError("Invalid dataset JSON: an array of datasets expected");
  auto list = std::make_unique<TFDJSONDataSets>(TFDJSONDataSets::FromJson(*json));
  // Registered before the release, so the list still has an owner if registering raises.
  if (FInstanceOwner) Command.FreeOnExecute(list.get());
  return list.release();
}

namespace {

// Fills the parameters from ordinal 0 in the order given, so the values must follow the order of
// the method's metadata.
void SetTexts(TDSRestCommand& Command, std::initializer_list<std::string_view> Values) {
  int ordinal = 0;
  for (std::string_view v : Values) Command.Parameters(ordinal++).SetWideString(v);
}

// Wraps the parameter's text as the handle; no dataset is parsed here.
IDSRestCachedTFDJSONDataSets CachedResult(TDSRestCommand& Command, int Ordinal) {
  return IDSRestCachedTFDJSONDataSets(Command.Parameters(Ordinal).GetWideString());
}

}  // namespace

std::string TServerMethods1Client::EchoString(std::string_view Value, std::string_view ARequestFilter) {
  TDSRestCommand& c = Command(FEchoStringCommand, "GET", "TServerMethods1.EchoString", TServerMethods1_EchoString);
  SetTexts(c, {Value});
  c.Execute(ARequestFilter);
  return c.Parameters(1).GetWideString();
}

std::string TServerMethods1Client::ReverseString(std::string_view Value, std::string_view ARequestFilter) {
  TDSRestCommand& c =
      Command(FReverseStringCommand, "GET", "TServerMethods1.ReverseString", TServerMethods1_ReverseString);
  SetTexts(c, {Value});
  c.Execute(ARequestFilter);
  return c.Parameters(1).GetWideString();
}

// The five texts take ordinals 0 to 4, so the answer is at 5. Adding an input moves the result's
// ordinal, here and in the _Cache form.
TFDJSONDataSets* TServerMethods1Client::RetornaGrid(std::string_view _Tabela, std::string_view _Coluna,
                                                    std::string_view _Conteudo, std::string_view _tipo,
                                                    std::string_view _Empresa, std::string_view ARequestFilter) {
  TDSRestCommand& c = Command(FRetornaGridCommand, "GET", "TServerMethods1.RetornaGrid", TServerMethods1_RetornaGrid);
  SetTexts(c, {_Tabela, _Coluna, _Conteudo, _tipo, _Empresa});
  c.Execute(ARequestFilter);
  return DataSetsResult(c, 5);
}

// Names the same server method as RetornaGrid but needs its own command field, because its
// metadata differs and a command is prepared only once.
IDSRestCachedTFDJSONDataSets TServerMethods1Client::RetornaGrid_Cache(std::string_view _Tabela,
                                                                      std::string_view _Coluna,
                                                                      std::string_view _Conteudo,
                                                                      std::string_view _tipo, std::string_view _Empresa,
                                                                      std::string_view ARequestFilter) {
  TDSRestCommand& c =
      Command(FRetornaGridCommand_Cache, "GET", "TServerMethods1.RetornaGrid", TServerMethods1_RetornaGrid_Cache);
  SetTexts(c, {_Tabela, _Coluna, _Conteudo, _tipo, _Empresa});
  c.ExecuteCache(ARequestFilter);
  return CachedResult(c, 5);
}

// Under FInstanceOwner the list passed in is consumed and the one returned belongs to the command,
// so the caller frees neither.
TFDJSONDataSets* TServerMethods1Client::IncluirPedido(TFDJSONDataSets* _sRegistros, std::string_view ARequestFilter) {
  TDSRestCommand& c =
      Command(FIncluirPedidoCommand, "POST", "TServerMethods1.\"IncluirPedido\"", TServerMethods1_IncluirPedido);
  SetDataSets(c, 0, _sRegistros);
  c.Execute(ARequestFilter);
  return DataSetsResult(c, 1);
}

IDSRestCachedTFDJSONDataSets TServerMethods1Client::IncluirPedido_Cache(TFDJSONDataSets* _sRegistros,
                                                                        std::string_view ARequestFilter) {
  TDSRestCommand& c = Command(FIncluirPedidoCommand_Cache, "POST", "TServerMethods1.\"IncluirPedido\"",
                              TServerMethods1_IncluirPedido_Cache);
  SetDataSets(c, 0, _sRegistros);
  c.ExecuteCache(ARequestFilter);
  return CachedResult(c, 1);
}

TFDJSONDataSets* TServerMethods1Client::RetornaCapaPedidoCliente(std::string_view _sEmpresa, std::string_view _sIMEI,
                                                                 std::string_view ARequestFilter) {
  TDSRestCommand& c = Command(FRetornaCapaPedidoClienteCommand, "GET", "TServerMethods1.RetornaCapaPedidoCliente",
                              TServerMethods1_RetornaCapaPedidoCliente);
  SetTexts(c, {_sEmpresa, _sIMEI});
  c.Execute(ARequestFilter);
  return DataSetsResult(c, 2);
}

IDSRestCachedTFDJSONDataSets TServerMethods1Client::RetornaCapaPedidoCliente_Cache(std::string_view _sEmpresa,
                                                                                   std::string_view _sIMEI,
                                                                                   std::string_view ARequestFilter) {
  TDSRestCommand& c = Command(FRetornaCapaPedidoClienteCommand_Cache, "GET", "TServerMethods1.RetornaCapaPedidoCliente",
                              TServerMethods1_RetornaCapaPedidoCliente_Cache);
  SetTexts(c, {_sEmpresa, _sIMEI});
  c.ExecuteCache(ARequestFilter);
  return CachedResult(c, 2);
}

// Has no result to read and takes no filter; a failure shows only as an exception from Execute.
void TServerMethods1Client::AtualizarValidade(std::string_view _iLanc, std::string_view _sNovaData) {
  TDSRestCommand& c =
      Command(FAtualizarValidadeCommand, "GET", "TServerMethods1.AtualizarValidade", TServerMethods1_AtualizarValidade);
  SetTexts(c, {_iLanc, _sNovaData});
  c.Execute();
}

TFDJSONDataSets* TServerMethods1Client::RetornaEndereco(std::string_view _sEmpresa, std::string_view _sCEP,
                                                        std::string_view ARequestFilter) {
  TDSRestCommand& c =
      Command(FRetornaEnderecoCommand, "GET", "TServerMethods1.RetornaEndereco", TServerMethods1_RetornaEndereco);
  SetTexts(c, {_sEmpresa, _sCEP});
  c.Execute(ARequestFilter);
  return DataSetsResult(c, 2);
}

IDSRestCachedTFDJSONDataSets TServerMethods1Client::RetornaEndereco_Cache(std::string_view _sEmpresa,
                                                                          std::string_view _sCEP,
                                                                          std::string_view ARequestFilter) {
  TDSRestCommand& c = Command(FRetornaEnderecoCommand_Cache, "GET", "TServerMethods1.RetornaEndereco",
                              TServerMethods1_RetornaEndereco_Cache);
  SetTexts(c, {_sEmpresa, _sCEP});
  c.ExecuteCache(ARequestFilter);
  return CachedResult(c, 2);
}

// The verdict is the server's: nothing is checked here, and a failed call raises rather than
// giving false.
bool TServerMethods1Client::ValidarCpf(std::string_view cpf, std::string_view ARequestFilter) {
  TDSRestCommand& c = Command(FValidarCpfCommand, "GET", "TServerMethods1.ValidarCpf", TServerMethods1_ValidarCpf);
  SetTexts(c, {cpf});
  c.Execute(ARequestFilter);
  return c.Parameters(1).GetBoolean();
}

bool TServerMethods1Client::ValidaCNPJ(std::string_view I, std::string_view ARequestFilter) {
  TDSRestCommand& c = Command(FValidaCNPJCommand, "GET", "TServerMethods1.ValidaCNPJ", TServerMethods1_ValidaCNPJ);
  SetTexts(c, {I});
  c.Execute(ARequestFilter);
  return c.Parameters(1).GetBoolean();
}

// A null result comes back as nullptr, which SelectCloudDataSets turns into a missing answer.
TFDJSONDataSets* TServerMethods1Client::SelectCloud(std::string_view _sSQL_Text, std::string_view ARequestFilter) {
  TDSRestCommand& c = Command(FSelectCloudCommand, "GET", "TServerMethods1.SelectCloud", TServerMethods1_SelectCloud);
  SetTexts(c, {_sSQL_Text});
  c.Execute(ARequestFilter);
  return DataSetsResult(c, 1);
}

IDSRestCachedTFDJSONDataSets TServerMethods1Client::SelectCloud_Cache(std::string_view _sSQL_Text,
                                                                      std::string_view ARequestFilter) {
  TDSRestCommand& c =
      Command(FSelectCloudCommand_Cache, "GET", "TServerMethods1.SelectCloud", TServerMethods1_SelectCloud_Cache);
  SetTexts(c, {_sSQL_Text});
  c.ExecuteCache(ARequestFilter);
  return CachedResult(c, 1);
}

bool TServerMethods1Client::ExecuteCloud(std::string_view _sSQL_Texto, std::string_view ARequestFilter) {
  TDSRestCommand& c =
      Command(FExecuteCloudCommand, "GET", "TServerMethods1.ExecuteCloud", TServerMethods1_ExecuteCloud);
  SetTexts(c, {_sSQL_Texto});
  c.Execute(ARequestFilter);
  return c.Parameters(1).GetBoolean();
}

// The JSON object takes ordinal 0, so the texts are set one by one at 1 and 2 instead of through
// SetTexts, which starts at 0; the result is at 3. FInstanceOwner is passed on as the object's
// ownership.
bool TServerMethods1Client::UpdateImagem(TJsonObject* aJSONo, std::string_view _sEmpresa, std::string_view _sTipo,
                                         std::string_view ARequestFilter) {
  TDSRestCommand& c =
      Command(FUpdateImagemCommand, "POST", "TServerMethods1.\"UpdateImagem\"", TServerMethods1_UpdateImagem);
  c.Parameters(0).SetJSONValue(aJSONo, FInstanceOwner);
  c.Parameters(1).SetWideString(_sEmpresa);
  c.Parameters(2).SetWideString(_sTipo);
  c.Execute(ARequestFilter);
  return c.Parameters(3).GetBoolean();
}

// --- The application's road to the server -----------------------------------------------

namespace {

// A fresh proxy in ClientREST for the duration of one call.
class TCallProxy {
public:
  explicit TCallProxy(TDSRestConnection& Connection) {
    ClientREST = std::make_unique<TServerMethods1Client>(Connection);
  }
  // Runs when the call raises too. The proxy takes its commands and the results they keep with it,
  // so an answer must be moved out before this point.
  ~TCallProxy() { ClientREST.reset(); }
  // A copy's destructor would clear ClientREST while the first object still needs it.
  TCallProxy(const TCallProxy&) = delete;
  TCallProxy& operator=(const TCallProxy&) = delete;
  TServerMethods1Client& operator*() const { return *ClientREST; }
};

}  // namespace

// Gives no value both when the server answers null and when the call raises; a list without
// datasets still counts as an answer. The returned value is built before the proxy is destroyed,
// which is what makes the move out of its list valid.
std::optional<TFDJSONDataSets> SelectCloudDataSets(TDSRestConnection& Connection, std::string_view Sql) {
  try {
    TCallProxy proxy(Connection);
    // The proxy's list goes with the call: its datasets move out of it.
    if (TFDJSONDataSets* answer = (*proxy).SelectCloud(Sql, "")) return std::move(*answer);
  } catch (const std::exception&) {
    // The caller learns of the failure from the missing answer.
  }
  return std::nullopt;
}

// Replaces the table's content with the answer's single dataset. A dataset without rows is still a
// success, so true does not promise a current record.
bool FillMemTable(std::optional<TFDJSONDataSets> Answer, TFDMemTable& Table) {
  try {
    // Exactly one dataset is accepted: an answer with none or with two takes the failure path
    // below.
    if (Answer && TFDJSONDataSetsReader::Count(*Answer) == 1) {
      Table.Close();
      Table.AppendData(std::move(*TFDJSONDataSetsReader::DataSet(*Answer, 0)));
      // Leaves the cursor on the first row for the caller to read from.
      Table.First();
      return true;
    }
  } catch (const std::exception&) {
    // A dataset the table cannot take (a field clashing with its own) is a
    // failed call like any other.
  }
  // Reached by a missing answer, a wrong count and an exception half-way through the append.
  // Closing the table and clearing its data fields keeps an earlier query's content from passing
  // for this answer.
  Table.Close();
  Table.ClearDataFields();
  return false;
}

// A failed call needs no check here: its empty answer goes into FillMemTable, which resets the
// table and returns false.
bool SelectMemTable(TDSRestConnection& Connection, std::string_view Sql, TFDMemTable& Table) {
  return FillMemTable(SelectCloudDataSets(Connection, Sql), Table);
}

bool ExecuteSQL(TDSRestConnection& Connection, std::string_view Sql) {
  try {
    TCallProxy proxy(Connection);
    (*proxy).ExecuteCloud(Sql, "");
    // True says that the call raised nothing; the boolean ExecuteCloud returns has no part in it.
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace quil
