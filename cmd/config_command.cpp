#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/handlers.h"
#include "cmd/startup.h"
#include "platform/duration.h"
#include "platform/fs.h"

namespace kavo::cmd {
namespace {

// Stores one setting; false when the write failed, which is then printed.
// The previous value stays in effect, in memory and in the file.
bool store(App& app, const std::string& key, const std::string& value) {
  if (platform::Error err = app.cfg.Set(key, value); !err.ok()) {
    app.ctx.out << err.message() << "\n";
    return false;
  }
  return true;
}

std::vector<std::string> splitAt(std::string_view text, char sep) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at = text.find(sep); at != std::string_view::npos; at = text.find(sep, from)) {
    parts.emplace_back(text.substr(from, at - from));
    from = at + 1;
  }
  parts.emplace_back(text.substr(from));
  return parts;
}

bool storeDbDir(App& app, const std::string& value) {
  // An empty directory would become "/", the root: take it as a request
  // for the default location instead.
  if (value.empty()) return store(app, "dbdir", defaultDbDir(app));
  // Stored unchecked, a mistyped directory would end every later
  // invocation, this command included, with "Error loading the database".
  platform::Result<bool> is_dir = platform::IsDirectory(value);
  if (!is_dir.ok()) {
    app.ctx.out << is_dir.err.message() << "\n";
    return false;
  }
  if (!is_dir.value) {
    app.ctx.out << value << " is not a directory\n";
    return false;
  }
  return store(app, "dbdir", value.back() == '/' ? value : value + "/");
}

// False when the setting was refused or could not be stored; why has been
// printed.
bool setSetting(App& app, const std::string& key, const std::string& value) {
  if (key == "dbdir") return storeDbDir(app, value);
  if (key == "dbname" || key == "dbarchname") return store(app, key, value);
  if (key == "roundto") {
    std::string step = value;
    if (!platform::parseDuration(value).ok()) {
      app.ctx.out << "Unable to parse duration: " << value << "\n";
      step = kDefaultRoundTo;
    }
    if (!store(app, "roundto", step)) return false;
    app.ctx.out << "Rounding set to " << step << "\n";
  }
  return true;
}

void listSettings(const App& app) {
  app.ctx.out << "Current kavo config\n";
  for (const std::string& key : app.cfg.GetKeyList()) {
    app.ctx.out << "  " << key << ": " << app.cfg.Get(key) << "\n";
  }
}

std::string trim(const std::string& text) {
  constexpr const char* kBlanks = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

int resetSettings(App& app) {
  app.ctx.out << "Are you sure you want to reset your configuration? (Y/[N])\n";
  // One line, or what there is up to the end of the input (or a read error).
  std::string answer;
  std::getline(app.ctx.in, answer);
  if (trim(answer) != "Y") {
    app.ctx.out << "Done.\n";
    return 0;
  }
  app.ctx.out << "Resetting Configuration...\n";
  const bool stored =
      store(app, "dbdir", defaultDbDir(app)) && store(app, "dbname", kDefaultDbName) &&
      store(app, "dbarchname", kDefaultDbArchName) && store(app, "roundto", kDefaultRoundTo);
  return stored ? 0 : 1;
}

}  // namespace

int cmdDoConfig(App& app, const std::vector<std::string>& args) {
  if (args.empty()) {
    app.ctx.out << "Invalid configuration options passed\n";
    return 1;
  }
  for (const std::string& arg : args) {
    if (arg.find('=') != std::string::npos) {
      const std::vector<std::string> parts = splitAt(arg, '=');
      // A failure ends the command: what follows may rely on it.
      if (parts.size() == 2 && !setSetting(app, parts[0], parts[1])) return 1;
    } else if (arg == "list") {
      listSettings(app);
    } else if (arg == "reset") {
      return resetSettings(app);
    } else if (arg == "dbpath") {
      app.ctx.out << app.cfg.Get("dbdir") << app.cfg.Get("dbname") << "\n";
    }
  }
  return 0;
}

}  // namespace kavo::cmd
