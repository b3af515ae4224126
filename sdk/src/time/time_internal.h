// What the time functions share: the settings lock they all hold and the server name check.
#pragma once

namespace vexo::sdk::time {

// lock_vexoinfo, non-blocking with 5 s of retries, shared or exclusive, for a scope. ok() false
// when it was not taken. release() gives it back early: false when that failed.
class SettingsLock {
public:
	explicit SettingsLock(bool exclusive);
	~SettingsLock();
	SettingsLock(const SettingsLock &) = delete;
	SettingsLock &operator=(const SettingsLock &) = delete;
	bool ok() const { return held_; }
	bool release();

private:
	bool held_ = false;
};

// Whether a server name holds only host-name and address characters (letters, digits, ".",
// "-", ":" and "_"); an empty one does too.
bool server_ok(const char *name);

} // namespace vexo::sdk::time
