/*
 * Runs the shared file folder contract against the fake main host.
 */
#include <gtest/gtest.h>

#include "fakes/FakeFileFolder.h"
#include "support/FileFolderContract.h"

INSTANTIATE_TYPED_TEST_SUITE_P(FakeFileFolder, FileFolderContract, FakeMainHost);
