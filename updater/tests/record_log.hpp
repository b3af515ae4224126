// The record logs of older releases ("/var/log/vexosys.log" and its kin): a ring file of
// little-endian records after a 16-byte header that holds the offsets of the oldest record and
// of the end.
#pragma once

#include <cstdint>
#include <string>

namespace vexo::test::updater {

struct Record {
	uint16_t level;
	uint32_t time;
	uint32_t event;
	std::string text1, text2, args[4];
	int overrun = 0; // added to one length, so that the lengths no longer fit the body
};

inline void Put16(std::string &b, uint16_t v)
{
	b.push_back(static_cast<char>(v & 0xff));
	b.push_back(static_cast<char>(v >> 8));
}
inline void Put32(std::string &b, uint32_t v)
{
	Put16(b, static_cast<uint16_t>(v & 0xffff));
	Put16(b, static_cast<uint16_t>(v >> 16));
}

// One record: its total length, then the body.
inline std::string Encode(const Record &r)
{
	std::string body;
	Put16(body, r.level);
	Put32(body, r.time);
	Put16(body, static_cast<uint16_t>(r.text1.size()));
	Put16(body, static_cast<uint16_t>(r.text2.size() + r.overrun));
	Put32(body, r.event);
	for (auto &a : r.args)
		Put16(body, static_cast<uint16_t>(a.size()));
	body += r.text1 + r.text2 + r.args[0] + r.args[1] + r.args[2] + r.args[3];
	std::string rec;
	Put16(rec, static_cast<uint16_t>(body.size() + 2));
	return rec + body;
}

// A ring file: the header with the oldest and end offsets, then the bytes given.
inline std::string Ring(uint32_t oldest, uint32_t end, const std::string &records)
{
	std::string file(8, '\0');
	Put32(file, oldest);
	Put32(file, end);
	return file + records;
}

// A ring of records in order from the first offset, not wrapped.
inline std::string Ring(const std::string &records)
{
	return Ring(16, static_cast<uint32_t>(16 + records.size()), records);
}

} // namespace vexo::test::updater
