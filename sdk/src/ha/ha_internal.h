// Shared internals of the cluster call wrappers: the boost around a cluster call.
#pragma once

namespace vexo::ha {

// The priorities a boosted call runs with.
constexpr int kBoostNice = -15;
constexpr int kBoostIoprio = 8192; // real-time class, level 0
constexpr int kBoostOomScoreAdj = -900;
constexpr int kBoostOomAdj = -13;
// ioprio_get/ioprio_set's "which": one process.
constexpr int kIoprioWhoProcess = 1;

// For its lifetime a storage CGI caller runs boosted; the priorities it had come back at the end.
class Boost {
public:
	Boost();
	~Boost();
	Boost(const Boost &) = delete;
	Boost &operator=(const Boost &) = delete;

private:
	bool boosted_ = false;
	int nice_ = 0, ioprio_ = 0, oomScoreAdj_, oomAdj_;
};

// Runs the cluster call boosted and returns its result.
template <class Call>
auto boosted(Call &&call)
{
	Boost boost;
	return call();
}

} // namespace vexo::ha
