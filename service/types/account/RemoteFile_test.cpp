#include "service/types/account/RemoteFile.h"

#include <gtest/gtest.h>

TEST(RemoteFileTest, MergeCopiesOnlyPresentFields) {
  RemoteFile mine;
  mine.setRemoteUrl("http://a/1.jpg");
  mine.setLocalFile("/tmp/1.jpg");

  RemoteFile empty;
  EXPECT_FALSE(mine.mergeWith(empty));
  EXPECT_EQ("http://a/1.jpg", mine.remoteUrl());
  EXPECT_EQ("/tmp/1.jpg", mine.localFile());

  RemoteFile localOnly;
  localOnly.setLocalFile("/tmp/2.jpg");
  EXPECT_TRUE(mine.mergeWith(localOnly));
  EXPECT_EQ("http://a/1.jpg", mine.remoteUrl());
  EXPECT_EQ("/tmp/2.jpg", mine.localFile());

  RemoteFile both;
  both.setRemoteUrl("http://b/3.jpg");
  both.setLocalFile("/tmp/3.jpg");
  RemoteFile fresh;
  EXPECT_TRUE(fresh.mergeWith(both));
  EXPECT_EQ("http://b/3.jpg", fresh.remoteUrl());
  EXPECT_EQ("/tmp/3.jpg", fresh.localFile());
}
