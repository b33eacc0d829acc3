// The bases the report talks to its engine, page store, outline and the
// pluggable classes through: registration, the links between them, and the
// operations the bases implement themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "report/engine/core/ReportResources.h"
#include "report/engine/model/DesignRegistries.h"
#include "report/engine/model/Pages.h"
#include "report/engine/model/Report.h"
#include "report/script/ScriptMessages.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

using test::TRecordingEngine;

// The codec bodies do nothing because the tests look only at registration and streams. The base is
// given the address of Make, and that address is what qdzCompressorClass() is later compared with,
// so each test class needs a Make of its own.
class TTestCompressor : public TqdzCustomCompressor {
public:
  explicit TTestCompressor(TComponent* AOwner = nullptr) : TqdzCustomCompressor(AOwner, &Make) {}
  static TqdzCustomCompressor* Make(TComponent* AOwner) { return new TTestCompressor(AOwner); }
  bool Decompress(TStream&) override { return false; }
  void Compress(TStream&) override {}
};

// Differs from TTestCompressor only in its Make, which lets a test tell which of two live
// compressors is the registered one.
class TOtherCompressor : public TqdzCustomCompressor {
public:
  explicit TOtherCompressor(TComponent* AOwner = nullptr) : TqdzCustomCompressor(AOwner, &Make) {}
  static TqdzCustomCompressor* Make(TComponent* AOwner) { return new TOtherCompressor(AOwner); }
  bool Decompress(TStream&) override { return false; }
  void Compress(TStream&) override {}
};

class TTestCrypter : public TqdzCustomCrypter {
public:
  explicit TTestCrypter(TComponent* AOwner = nullptr) : TqdzCustomCrypter(AOwner, &Make) {}
  static TqdzCustomCrypter* Make(TComponent* AOwner) { return new TTestCrypter(AOwner); }
  bool Decrypt(TStream&, const std::string&) override { return false; }
  void Crypt(TStream&, const std::string&) override {}
};

class TTestFilter : public TqdzCustomExportFilter {
public:
  using TqdzCustomExportFilter::TqdzCustomExportFilter;
  void ExportObject(TqdzComponent*) override {}
};

// Compares addresses and does not read through Filter, so a test may also ask about a filter that
// has already been destroyed.
bool Registered(const TComponent* Filter) {
  for (int i = 0; i < qdzExportFilters().Count(); ++i)
    if (qdzExportFilters().Items(i)->Filter == Filter) return true;
  return false;
}

class ReportBases : public ::testing::Test {
protected:
  // The script start-up takes effect once per process, while the recording classes are registered
  // again before each test.
  void SetUp() override {
    test::StartReportScripting();
    test::RegisterRecordingEngine();
  }
  // The registration is shared by the whole program and one test here replaces it with nulls.
  // Putting it back keeps that from reaching tests that run later in the same process.
  void TearDown() override { test::RegisterRecordingEngine(); }
};

TEST_F(ReportBases, TheReportMakesItsEngineAndStoreFromTheRegisteredClassesAndLinksThem) {
  TqdzReport report;
  ASSERT_NE(report.Engine(), nullptr);
  ASSERT_NE(report.PreviewPages(), nullptr);
  EXPECT_EQ(report.Engine()->Report(), &report);
  EXPECT_EQ(report.Engine()->PreviewPages(), report.PreviewPages());
  EXPECT_EQ(report.PreviewPages()->Engine(), report.Engine());
  ASSERT_NE(report.PreviewPages()->Outline(), nullptr);
  EXPECT_EQ(report.PreviewPages()->Outline()->Engine(), report.Engine());
  EXPECT_NE(dynamic_cast<test::TRecordingOutline*>(report.PreviewPages()->Outline()), nullptr);
}

TEST_F(ReportBases, WithoutRegisteredClassesARunEndsWithAnErrorLine) {
  // Has to come before the report is made, because the report creates its engine and store from
  // whatever is registered at that moment.
  qdzRegisterEngineClasses(nullptr, nullptr, nullptr);
  TqdzReport report;
  EXPECT_EQ(report.Engine(), nullptr);
  EXPECT_EQ(report.PreviewPages(), nullptr);
  report.EngineOptions()->SetNewSilentMode(simSilent);
  EXPECT_FALSE(report.PrepareReport());
  EXPECT_EQ(report.Errors().Text(), "No report engine is installed\r\n");
  EXPECT_FALSE(report.Print());
}

TEST_F(ReportBases, EngineOperationsOfTheBase) {
  TqdzReport report;
  auto* band = new TqdzDataPage(&report);
  band->SetName("MasterData1");
  // The cast holds because SetUp registered TRecordingEngine as the class reports make their
  // engine from.
  auto& engine = *static_cast<TRecordingEngine*>(report.Engine());
  // The name is matched without regard to case, so "masterdata1" finds MasterData1. An unknown
  // name is not dropped: ShowBand is still called, with null, which is why two entries are
  // expected.
  engine.ShowBandByName("masterdata1");
  engine.ShowBandByName("NoSuchBand");
  ASSERT_EQ(engine.ShownBands.size(), 2u);
  EXPECT_EQ(engine.ShownBands[0], band);
  EXPECT_EQ(engine.ShownBands[1], nullptr);
  // Asked before and after the option changes, to show that the engine follows the report's
  // current option and not a copy taken when it was made.
  EXPECT_FALSE(engine.GetDoublePass());
  report.EngineOptions()->SetDoublePass(true);
  EXPECT_TRUE(engine.GetDoublePass());
  EXPECT_FALSE(report.Terminated());
  engine.StopReport();
  EXPECT_TRUE(report.Terminated());
}

// The scopes matter here, since each compressor puts back on destruction what was registered when
// it was made. The registered class goes from null to TTestCompressor, to TOtherCompressor, back
// to TTestCompressor and then to null.
TEST_F(ReportBases, ACompressorRestoresTheClassRegisteredBeforeIt) {
  EXPECT_EQ(qdzCompressorClass(), nullptr);
  {
    TTestCompressor first;
    EXPECT_EQ(qdzCompressorClass(), &TTestCompressor::Make);
    {
      TOtherCompressor second;
      EXPECT_EQ(qdzCompressorClass(), &TOtherCompressor::Make);
    }
    EXPECT_EQ(qdzCompressorClass(), &TTestCompressor::Make);
  }
  EXPECT_EQ(qdzCompressorClass(), nullptr);
}

TEST_F(ReportBases, ACompressorKeepsTemplatesInMemoryAndRunsInATemporaryFileWithTheFileCache) {
  TqdzReport report;
  TTestCompressor compressor;
  compressor.Report = &report;
  // This flag outweighs the file cache: the stream stays in memory and TempFile is empty although
  // the cache is switched on. The second compressor leaves the flag alone and gets a file.
  compressor.IsQDY3File = true;
  report.EngineOptions()->SetUseFileCache(true);
  compressor.CreateStream();
  EXPECT_NE(dynamic_cast<TMemoryStream*>(compressor.Stream()), nullptr);
  EXPECT_EQ(compressor.TempFile(), "");
  // The run's file lies in the temporary folder without a name: nothing of
  // it is ever there to be left behind.
  test::ScopedTmpDir temporary;
  {
    // Made after the temporary folder, so that CreateStream picks that folder up, and inside a
    // scope of its own, so that the last check sees the folder once the stream is gone.
    TOtherCompressor other;
    other.Report = &report;
    other.CreateStream();
    EXPECT_EQ(std::filesystem::path(other.TempFile()).parent_path(), temporary.Path());
    // An ASSERT, because the lines below use the stream and must not run without one.
    ASSERT_NE(dynamic_cast<TFileStream*>(other.Stream()), nullptr);
    other.Stream()->WriteBytes("bytes");
    // Writing leaves the position behind the last byte, so without the rewind ReadToEnd would find
    // nothing to return.
    other.Stream()->SetPosition(0);
    EXPECT_EQ(other.Stream()->ReadToEnd(), "bytes");
    EXPECT_TRUE(temporary.IsEmpty());
  }
  EXPECT_TRUE(temporary.IsEmpty());
}

TEST_F(ReportBases, ACrypterRegistersItselfForGood) {
  {
    TTestCrypter crypter;
    EXPECT_EQ(qdzCrypterClass(), &TTestCrypter::Make);
    crypter.CreateStream();
    EXPECT_NE(dynamic_cast<TMemoryStream*>(crypter.Stream()), nullptr);
  }
  EXPECT_EQ(qdzCrypterClass(), &TTestCrypter::Make);
  // The crypter's destructor does not undo its registration, unlike a compressor's. The test
  // therefore clears the global through the returned reference, or later tests would start with
  // TTestCrypter registered.
  qdzCrypterClass() = nullptr;
}

TEST_F(ReportBases, ExportFiltersJoinTheRegistryUnlessMadeWithoutIt) {
  // The factory runs inside CreateNoRegister. The same default constructor that registers the
  // filter further down therefore leaves this one out of the registry.
  std::unique_ptr<TqdzCustomExportFilter> loose =
      TqdzCustomExportFilter::CreateNoRegister([] { return new TTestFilter(); });
  EXPECT_TRUE(loose->NoRegister());
  EXPECT_FALSE(Registered(loose.get()));
  TTestFilter* registered = nullptr;
  {
    TTestFilter filter;
    // The address is kept to ask about the filter after its scope has ended; it is compared and
    // not followed.
    registered = &filter;
    EXPECT_TRUE(Registered(registered));
    EXPECT_TRUE(filter.ShowDialog);
    EXPECT_TRUE(filter.UseFileCache);
    EXPECT_TRUE(filter.ShowProgress);
    EXPECT_FALSE(filter.SlaveExport);
    EXPECT_FALSE(filter.OverwritePrompt);
    EXPECT_EQ(filter.ShowModal(), 1);
    EXPECT_TRUE(filter.Start());
  }
  EXPECT_FALSE(Registered(registered));
  loose.reset();
  // Made after the unregistered filter to show that leaving one out does not carry over to filters
  // constructed later.
  TTestFilter after;
  EXPECT_FALSE(after.NoRegister());
  EXPECT_TRUE(Registered(&after));
}

TEST_F(ReportBases, DatasetsAreFoundByUserNameAndNotInAnotherReport) {
  TqdzReport first, second;
  auto* own = new test::TTestDataSet(&first);
  own->SetName("qdzDBDataset1");
  auto* other = new test::TTestDataSet(&second);
  other->SetName("qdzDBDataset1");
  // Setting the component name a second time leaves the user name as it was, so the lookups below
  // still go by "qdzDBDataset1".
  own->SetName("Renamed");
  EXPECT_EQ(own->UserName(), "qdzDBDataset1");
  // The search ignores case and is limited to the given report. Both reports have a dataset of
  // this user name, and each search finds the one that belongs to its own report.
  EXPECT_EQ(qdzFindDataSet(nullptr, "QDZDBDATASET1", &first), own);
  EXPECT_EQ(qdzFindDataSet(nullptr, "qdzDBDataset1", &second), other);
  EXPECT_EQ(qdzFindDataSet(nullptr, "", &first), nullptr);
  // The first argument is the answer to fall back on: when the name matches nothing, or no report
  // is given, that same dataset comes back.
  EXPECT_EQ(qdzFindDataSet(other, "Nothing", &first), other);
  EXPECT_EQ(qdzFindDataSet(other, "qdzDBDataset1", nullptr), other);

  first.DataSets()->Add(own);
  EXPECT_EQ(first.GetDataset("QDZDBDATASET1"), own);
  EXPECT_EQ(first.GetAlias(own), "qdzDBDataset1");
  // A dataset outside the report's list yields this text in place of an alias, not an exception.
  EXPECT_EQ(first.GetAlias(other), "(dataset is not included in Report.DataSets)");
  first.SetDataSetName("qdzDBDataset1");
  EXPECT_EQ(first.DataSet(), own);
  // Without the global list only the report's own items count.
  first.EngineOptions()->SetUseGlobalDataSetList(false);
  EXPECT_EQ(first.FindDataSet(nullptr, "qdzDBDataset1"), own);
  // The second report still uses the global list, so its dataset is found although it was never
  // added to DataSets. Once the option is off, the same call gives null.
  EXPECT_EQ(second.FindDataSet(nullptr, "qdzDBDataset1"), other);
  second.EngineOptions()->SetUseGlobalDataSetList(false);
  EXPECT_EQ(second.FindDataSet(nullptr, "qdzDBDataset1"), nullptr);
  // A dataset freed leaves the report's list and its reference.
  delete own;
  EXPECT_EQ(first.DataSets()->Count(), 0);
  EXPECT_EQ(first.DataSet(), nullptr);
  // So does one that lives elsewhere (on the program's form).
  auto outside = std::make_unique<test::TTestDataSet>();
  outside->SetName("qdzDBDataset2");
  first.DataSets()->Add(outside.get());
  first.SetDataSet(outside.get());
  outside.reset();
  EXPECT_EQ(first.DataSets()->Count(), 0);
  EXPECT_EQ(first.DataSet(), nullptr);
  // A user name of blanks is refused with an exception, and the old name stays in force.
  EXPECT_THROW(other->SetUserName("   "), Exception);
  EXPECT_EQ(other->UserName(), "qdzDBDataset1");
}

TEST_F(ReportBases, ServiceOperations) {
  TqdzReport report;
  // The default file lies in the home folder. The test needs HOME to be set, since a std::string
  // cannot be built from the null that getenv gives otherwise.
  EXPECT_EQ(report.GetIniFile()->FileName(), std::string(std::getenv("HOME")) + "/QuorinFMX.config");
  report.SetIniFile("/tmp/outro.config");
  EXPECT_EQ(report.GetIniFile()->FileName(), "/tmp/outro.config");
  EXPECT_EQ(report.GetDescription(), "obReport");
  // Rounds to eight decimals with ties going to the even digit: in 0.123456785 the 5 follows an
  // even 8 and is dropped, in 0.123456775 it follows an odd 7 and rounds it up. Both give
  // 0.12345678.
  EXPECT_EQ(Round8(0.123456785L), 0.12345678L);
  EXPECT_EQ(Round8(0.123456775L), 0.12345678L);
  // The tolerance lies between the two differences: 0.00011 counts as a difference and 0.00009
  // does not.
  EXPECT_TRUE(FloatDiff(1.0, 1.00011));
  EXPECT_FALSE(FloatDiff(1.0, 1.00009));
  EXPECT_EQ(ShiftToByte(0x1234), 0x34);

  Variant seen;
  report.OnUserFunction = [&seen](const std::string& Name, Variant& Params) {
    seen = Variant(Name);
    // Params is a variant array of the call's arguments, so index 0 is the 41 and the function
    // returns 42.
    return VarArrayGet(Params, {0}) + Variant(1);
  };
  report.AddFunction("function Mais(N: Integer): Integer");
  report.PrepareScript();
  EXPECT_EQ(report.Calc("Mais(41)").AsInteger(), 42);
  // The handler gets the name in upper case, whatever case the declaration and the call use.
  EXPECT_EQ(seen.AsString(), "MAIS");
}

TEST_F(ReportBases, TheFirstReportTakesTheScriptMessagesFromTheMessageTable) {
  TqdzReport report;
  for (const TzkwMessage message : {TzkwMessage::SStringError, TzkwMessage::SEventError})
    EXPECT_EQ(zkwGetMessage(message), qdzResources().Get(zkwMessageKey(message)));
}

TEST_F(ReportBases, APreviewClickReachesTheProgramWithTheModifiedFlag) {
  TqdzReport report;
  // Declared after the report, so it is destroyed first, while the report that owns it still
  // exists.
  test::TTestDataSet clicked(&report);
  std::vector<std::string> calls;
  report.OnClickObject = [&calls](TqdzComponent* Sender, TqdzMouseButton Button, TqdzShiftState Shift, bool& Modified) {
    calls.push_back("click " + Sender->Name() + " " + std::to_string(Button) + " " + std::to_string(Shift));
    Modified = true;
  };
  report.OnDblClickObject = [&calls](TqdzComponent*, TqdzMouseButton, TqdzShiftState, bool&) {
    calls.push_back("double");
  };
  clicked.SetName("Clicked");
  bool modified = false;
  // The shift state 0x0102 is logged as decimal 258 and mbRight as 1. The handler sets Modified
  // through the reference, which is how the flag reaches the caller.
  report.DoPreviewClick(&clicked, mbRight, 0x0102, modified);
  EXPECT_TRUE(modified);
  // The last argument marks a double click. Only OnDblClickObject is called for it, so the log
  // gains one line and not two.
  report.DoPreviewClick(&clicked, mbLeft, 0, modified, true);
  EXPECT_EQ(calls, (std::vector<std::string>{"click Clicked 1 258", "double"}));
}

}  // namespace
}  // namespace quil
