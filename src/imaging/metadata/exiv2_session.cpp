#include "imaging/metadata/exiv2_session.h"

#include <exiv2/exiv2.hpp>

namespace rasterra {

namespace {

std::mutex& Exiv2Mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::unique_lock<std::mutex> LockExiv2() {
  static std::once_flag setUp;
  std::call_once(setUp, [] {
    // Hostile files make exiv2 print warnings; the reader's own result says
    // what went wrong.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
  });
  return std::unique_lock<std::mutex>(Exiv2Mutex());
}

}  // namespace rasterra
