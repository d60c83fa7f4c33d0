#pragma once

namespace kelvo::test {

// A loopback port that nothing listens on: bound, read back and closed again.
int closedPort();

}  // namespace kelvo::test
