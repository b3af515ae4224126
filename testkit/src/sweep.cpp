#include "testkit/sweep.hpp"

#include <map>
#include <set>
#include <stdexcept>

namespace testkit {

std::vector<SweepStep> traced_steps(const std::vector<std::string> &trace)
{
	std::vector<SweepStep> steps;
	for (auto &line : trace) {
		if (line.rfind("step ", 0) != 0)
			continue;
		const size_t kind = line.find(' ', 5);
		if (kind == std::string::npos)
			throw std::runtime_error("bad step line in the trace: " + line);
		const size_t what = line.find(' ', kind + 1);
		SweepStep s;
		s.number = std::stoi(line.substr(5, kind - 5));
		s.kind = line.substr(kind + 1, what == std::string::npos ? std::string::npos : what - kind - 1);
		s.what = what == std::string::npos ? "" : line.substr(what + 1);
		steps.push_back(std::move(s));
	}
	return steps;
}

std::string SweepPoints::describe() const
{
	if (!sampled)
		return "all " + std::to_string(of) + " kill points";
	return "sampled: " + std::to_string(numbers.size()) + " of " + std::to_string(of) +
	       " kill points; scripts/test.sh --full kills at every one";
}

std::vector<int> SweepPoints::shard(int shard, int shards) const
{
	std::vector<int> out;
	for (size_t i = static_cast<size_t>(shard); i < numbers.size(); i += static_cast<size_t>(shards))
		out.push_back(numbers[i]);
	return out;
}

SweepPoints sweep_points(const std::vector<SweepStep> &steps, const std::function<bool(const SweepStep &)> &keep,
			 int stride)
{
	SweepPoints p;
	p.of = steps.size();
	p.sampled = !full_sweeps();
	if (!p.sampled) {
		for (auto &s : steps)
			p.numbers.push_back(s.number);
		return p;
	}
	if (stride < 1)
		throw std::invalid_argument("the stride counts from 1");
	std::set<int> chosen;
	// The first and the last step of each kind.
	std::map<std::string, std::pair<int, int>> ends;
	for (size_t i = 0; i < steps.size(); i++) {
		const SweepStep &s = steps[i];
		ends.try_emplace(s.kind, s.number, s.number).first->second.second = s.number;
		if (keep(s) || s.kind == "rename" || i % static_cast<size_t>(stride) == 0)
			chosen.insert(s.number);
	}
	for (auto &[group, firstLast] : ends)
		chosen.insert({firstLast.first, firstLast.second});
	p.numbers.assign(chosen.begin(), chosen.end());
	return p;
}

} // namespace testkit
