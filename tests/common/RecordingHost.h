#pragma once
// Host services of the report engine for tests: every call is recorded,
// boxes and prompts are answered from queues, timers fire when the test
// says so. Installed for the lifetime of the object.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report/engine/core/HostServices.h"

namespace quil::test {

class RecordingHost : public TqdzHostServices {
public:
  struct Box {
    std::string Text;
    TqdzMessageKind Kind;
    TqdzDialogButtons Buttons;
  };

  RecordingHost() : FSaved(qdzSetHostServices(this)) {}
  ~RecordingHost() override { qdzSetHostServices(FSaved); }
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  int MessagesProcessed = 0;
  std::vector<Box> Boxes;
  // Answers of boxes offering more than one button; a box with one button
  // answers with it.
  std::deque<TqdzDialogButton> BoxAnswers;
  std::vector<TqdzFilePrompt> Prompts;
  // Chosen files; nullopt cancels.
  std::deque<std::optional<std::string>> PromptAnswers;
  // Page setups shown, as they were shown; what the user does in each
  // (changing the setup) and whether they confirm it.
  std::vector<TqdzPrinterSetup> PrinterSetups;
  std::deque<std::function<bool(TqdzPrinterSetup&)>> PrinterSetupAnswers;
  std::vector<std::string> Links;
  bool LinksOpen = true;
  // Timers set and not yet fired or stopped, by number.
  std::map<int, std::pair<int, std::function<void()>>> Timers;

  void ProcessMessages() override { ++MessagesProcessed; }

  int StartTimer(int Milliseconds, std::function<void()> OnTimer) override {
    Timers[++FLastTimer] = {Milliseconds, std::move(OnTimer)};
    return FLastTimer;
  }

  void StopTimer(int Timer) override { Timers.erase(Timer); }

  // Fires the timers pending, the first set first; false when none was.
  bool FireTimers() {
    if (Timers.empty()) return false;
    auto pending = std::move(Timers);
    Timers.clear();
    for (auto& [id, timer] : pending) timer.second();
    return true;
  }

  TqdzDialogButton MessageBox(const std::string& Text, TqdzMessageKind Kind, TqdzDialogButtons Buttons) override {
    Boxes.push_back({Text, Kind, Buttons});
    for (const TqdzDialogButton only :
         {TqdzDialogButton::Yes, TqdzDialogButton::No, TqdzDialogButton::OK, TqdzDialogButton::Cancel})
      if (Buttons == TqdzDialogButtons{only}) return only;
    if (BoxAnswers.empty()) {
      ADD_FAILURE() << "unexpected message box: " << Text;
      return TqdzDialogButton::Cancel;
    }
    const TqdzDialogButton answer = BoxAnswers.front();
    BoxAnswers.pop_front();
    return answer;
  }

  bool PromptForFile(TqdzFilePrompt& Prompt) override {
    Prompts.push_back(Prompt);
    if (PromptAnswers.empty()) {
      ADD_FAILURE() << "unexpected file prompt";
      return false;
    }
    const std::optional<std::string> answer = PromptAnswers.front();
    PromptAnswers.pop_front();
    if (!answer) return false;
    Prompt.FileName = *answer;
    return true;
  }

  bool PrinterSetup(TqdzPrinterSetup& Setup) override {
    PrinterSetups.push_back(Setup);
    if (PrinterSetupAnswers.empty()) {
      ADD_FAILURE() << "unexpected page setup of " << Setup.Printer;
      return false;
    }
    const std::function<bool(TqdzPrinterSetup&)> answer = std::move(PrinterSetupAnswers.front());
    PrinterSetupAnswers.pop_front();
    return answer(Setup);
  }

  bool OpenLink(const std::string& Target) override {
    Links.push_back(Target);
    return LinksOpen;
  }

private:
  TqdzHostServices* FSaved;
  int FLastTimer = 0;
};

}  // namespace quil::test
