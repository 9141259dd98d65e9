#pragma once

#include <map>
#include <string>

namespace kavo::platform {

// Reads environment variables. An unset variable reads as the empty text.
class Env {
 public:
  virtual ~Env() = default;
  virtual std::string get(const std::string& name) const = 0;
};

// The process's real environment.
class ProcessEnv final : public Env {
 public:
  std::string get(const std::string& name) const override;
};

// A fixed set of variables, for tests.
class MapEnv final : public Env {
 public:
  MapEnv() = default;
  explicit MapEnv(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}
  void set(const std::string& name, std::string value) { vars_[name] = std::move(value); }
  std::string get(const std::string& name) const override {
    auto it = vars_.find(name);
    return it == vars_.end() ? std::string() : it->second;
  }

 private:
  std::map<std::string, std::string> vars_;
};

}  // namespace kavo::platform
