#pragma once

namespace rasterra {

/// Shows the busy cursor; nested calls count up.
void EnterBusyCursor();
/// Counts down; the normal cursor returns when the count reaches 0. Does
/// nothing when the count is already 0.
void LeaveBusyCursor();
/// How many entries are open.
int BusyCursorDepth();

/// Holds the busy cursor for its lifetime, so every path out leaves it.
class BusyCursor {
 public:
  BusyCursor() { EnterBusyCursor(); }
  ~BusyCursor() { LeaveBusyCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace rasterra
