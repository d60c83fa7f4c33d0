#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/Value.h"

namespace kelvo {

// An object that receives callbacks by handler name. A name ending in ":" takes one
// argument; a name without ":" takes none (the argument is then ignored).
class Target : public std::enable_shared_from_this<Target> {
  public:
    using Handler = std::function<void(const Value&)>;

    virtual ~Target() = default;

    bool hasHandler(const std::string& name) const;
    // Runs the handler at once; false when there is none of that name or the target no
    // longer accepts calls.
    bool call(const std::string& name, const Value& argument);
    // The name used in log lines.
    virtual std::string targetName() const { return "Target"; }
    // A screen gets busy overlays over its view while it waits for a listing.
    virtual bool isScreen() const { return false; }
    // The target whose view takes the busy overlay of a request sent to this one: itself,
    // or the screen that a target answering for a screen stands for.
    virtual std::shared_ptr<Target> screen() { return shared_from_this(); }
    // False once the target can no longer act on a call (a screen whose view is gone): calls
    // that arrive then are dropped.
    virtual bool acceptsCalls() const { return true; }

  protected:
    void handle(const std::string& name, Handler handler);

  private:
    std::map<std::string, Handler> handlers_;
};

}  // namespace kelvo
