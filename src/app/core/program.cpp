/*
 * Builds the parts from the card upwards, passes the front end's calls to them, and takes them
 * down in reverse dependency. A loaded table is kept in steps_ and handed to the sequencer at each
 * start. Ending has two stages: a close that switches the outputs off, then shutDown(), which
 * detaches the UI before it joins anything.
 */
#include "app/core/program.h"

#include "app/core/startup.h"
#include "card/card.h"

namespace brevant {

Program::Program(tamsel::HidDevice* board, int cardAddress, const Settings& settings, ProgramSinks sinks,
                 std::unique_ptr<platform::Clock> clock, std::unique_ptr<platform::TimerFactory> timers,
                 tamsel::CardKind cardKind)
    : clock_(std::move(clock)), timers_(std::move(timers)) {
  // Without a window nothing is shown, so nothing ever waits for one.
  if (sinks.lights || sinks.inputLights) {
    if (sinks.lightsOnAnyThread) {
      ui_.attachAnyThread();
    } else {
      ui_.attach(sinks.post, sinks.uiThread);
    }
  }
  card_ = std::make_unique<tamsel::Card>(board, cardAddress, cardKind);
  initCard(*card_);
  card_->armEmergencyOff();  // the start-up reports are out
  outputs_ = std::make_unique<Outputs>(*card_, *timers_, ui_, sinks.lights);
  tests_ = std::make_unique<TestQueue>(*outputs_);
  poller_ = std::make_unique<InputPoller>(
      *card_, *timers_, sinks.inputLights ? showOnWindow(*card_, ui_, sinks.inputLights) : showNothing(),
      settings._InputPollTime, settings._LogfilePath);

  RunBindings bindings;
  // The bindings hold a bare pointer to the outputs, so the sequencer must be gone before outputs_
  // is reset.
  bindings.arm = [outputs = outputs_.get()](const Action& step) { outputs->arm(step); };
  bindings.fired = std::move(sinks.stepFired);
  bindings.gap = std::move(sinks.gap);
  bindings.closer = [outputs = outputs_.get()] { outputs->closer(); };
  bindings.post = std::move(sinks.post);
  sequencer_ = std::make_unique<Sequencer>(*clock_, std::move(bindings), std::move(sinks.run));
}

Program::~Program() { shutDown(); }

void Program::startPolling() { poller_->start(); }

LoadOutcome Program::load(const std::filesystem::path& file, const LocaleForms& locale, Pipes pipes,
                          const std::function<void()>& whileWorking) {
  if (!sequenceFileExists(file)) {
    sequencer_->showStatus(cantOpenStatus());
    LoadOutcome missing;
    missing.status = cantOpenStatus();
    missing.readFailure = platform::whyMissing(file);
    return missing;
  }
  sequencer_->showSteps(0);
  sequencer_->showStatus(workingStatus());
  if (whileWorking) whileWorking();
  LoadOutcome outcome = loadSequenceFile(file, locale, pipes);
  // After a failed load the earlier table stays in steps_; the run state comes from the outcome
  // instead.
  if (outcome.table) steps_ = *outcome.table;
  sequencer_->fileLoaded(outcome.runEnabled, outcome.status);
  return outcome;
}

bool Program::runByClock() { return sequencer_->start(steps_, RunMode::ByClock); }
bool Program::runByTimer() { return sequencer_->start(steps_, RunMode::ByTimer); }
void Program::stop() { sequencer_->stop(); }

void Program::testDown(int output) { tests_->post(output); }
// The sign carries the direction: output 3 posts 3 on press and -3 on release.
void Program::testUp(int output) { tests_->post(-output); }

void Program::close(bool saveSettings) {
  std::lock_guard lock(closing_);
  if (closed_) return;
  closed_ = true;
  sequencer_->requestCancel();
  poller_->stop();
  card_->closeCard();  // the last report: every output off
  // Written after the closing report, so a slow disk cannot delay switching the outputs off.
  if (saveSettings) iniWriter({poller_->inputPollTime(), poller_->logfilePath()});
  // Nothing may wait for the UI from here on.
  ui_.detach();
}

void Program::closeWithoutUi() {
  // A close() stuck for longer than 300 ms still holds the lock; this then goes on without it and
  // leaves closed_ alone, which is touched only under the lock.
  std::unique_lock lock(closing_, std::chrono::milliseconds(300));
  if (lock && closed_) return;
  if (lock) closed_ = true;
  sequencer_->requestCancel();
  poller_->stop();
  card_->closeCard();
  ui_.detach();
}

void Program::shutDown() {
  ui_.detach();
  // Null when shutDown() was already called and the destructor runs it again.
  if (sequencer_) sequencer_->requestCancel();
  sequencer_.reset();  // joins the worker and every closer
  timers_->shutdown();
  tests_.reset();
  poller_.reset();
  // Goes after the sequencer and the test queue, which both use it; card_ outlives them all as a
  // member.
  outputs_.reset();
}

}  // namespace brevant
