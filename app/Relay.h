#pragma once

#include <string>

#include "app/Target.h"

namespace kelvo {

// A target whose handlers its owner gives it. An owner that starts requests for one piece of
// work after another (a run, a page) addresses each through a relay of its own, and its
// handlers check that the work they were made for is still the owner's current one: the
// answer of a request from an earlier piece of work is then dropped instead of being taken
// for the current one's.
class Relay : public Target {
  public:
    explicit Relay(std::string name) : name_(std::move(name)) {}
    std::string targetName() const override { return name_; }

    void on(const std::string& name, Handler handler) { handle(name, std::move(handler)); }

  private:
    std::string name_;
};

}  // namespace kelvo
