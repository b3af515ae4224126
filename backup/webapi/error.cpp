/*
 * Turns the backup library's error numbers into web API codes, one table for each kind of caller,
 * all read by the same lookup. The table must match the source of the number: 8 becomes 4461 in
 * the general map, 4449 for versions and 4455 for targets. The last function works on codes
 * already mapped, not on library numbers.
 */
#include "error.h"

#include <initializer_list>

namespace {

// Library numbers first to last; with step 1 they map in order onto code, code + 1, ..., with
// step 0 all onto code.
struct Range {
	int first, last, code;
};

int find(std::initializer_list<Range> rows, int number, int def, int step)
{
	// The first row holding the number wins, both ends included. With step 1, number 9 in {7, 18,
	// 4460} gives 4460 + 2 = 4462.
	for (const Range &r : rows)
		if (number >= r.first && number <= r.last)
			return r.code + step * (number - r.first);
	return def;
}

} // namespace

int WebApiErrGet(int number, int def)
{
	return find({{2, 2, 4400},
			    {24, 24, 4400},
			    {3, 6, 4420},
			    {7, 18, 4460},
			    {25, 27, 4455},
			    {29, 29, 4453},
			    {30, 40, 4480},
			    {41, 41, 4418},
			    {42, 42, 4424},
			    {43, 50, 4440},
			    {1000, 1000, 4434},
			    {1001, 1001, 4454},
			    {1002, 1002, 4459},
			    {1005, 1005, 4492},
			    {1101, 1101, 4433},
			    {1201, 1201, 4433}},
			   number, def, 1);
}

int WebApiVersionErrGet(int number, int def)
{
	return find({{3, 3, 4418},
			   {4, 4, 4419},
			   {5, 5, 4425},
			   {7, 7, 4448},
			   {8, 8, 4449},
			   {9, 9, 4454},
			   {10, 10, 4459}},
			  number, def, 0);
}

int WebApiTargetErrGet(int number, int def)
{
	return find({{8, 8, 4455},
			   {10, 11, 4455},
			   {18, 18, 4455},
			   {26, 27, 4455},
			   {30, 33, 4455},
			   {35, 38, 4455},
			   {16, 16, 4469},
			   {28, 28, 4411},
			   {29, 29, 4453},
			   {34, 34, 4484},
			   {44, 44, 4441},
			   {48, 48, 4445},
			   {1000, 1000, 4434},
			   {1001, 1001, 4454},
			   {1002, 1002, 4459},
			   {1005, 1005, 4492}},
			  number, def, 0);
}

bool isNoRetryNetworkError(int code)
{
	for (int c : {4441, 4444, 4482, 4483, 4485})
		if (code == c)
			return true;
	return false;
}
