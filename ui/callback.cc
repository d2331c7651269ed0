#include "ui/callback.h"

#include <exception>
#include <optional>

namespace brimday::ui {

void CatchAtBoundary(const std::function<void()>& action,
                     const std::function<void(const Error&)>& show_error) {
  std::optional<Error> caught;
  try {
    action();
  } catch (const Error& e) {
    caught = e;
  } catch (const std::exception& e) {
    caught = Error(e.what());
  } catch (...) {
    caught = Error("Unknown error");
  }
  // Shown once the handler has ended: the display may run an event loop of
  // its own (the error box), whose callbacks are then outside any handler.
  if (caught) show_error(*caught);
}

}  // namespace brimday::ui
