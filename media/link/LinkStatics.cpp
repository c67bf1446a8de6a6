/*
 * Sums received bytes in u32 counters and turns them into a report, with one lock around each call
 * so that a copy or report shows a single moment. Reading leaves the counters as they are; only
 * ResetFlow begins a new interval.
 */
#include "media/link/LinkStatics.h"

using platform::MutexLock;

void LinkStatics::AddOverlapFlow(uint32_t bytes) {
  MutexLock guard(lock_);
  overlapFlow_ += bytes;
}

uint32_t LinkStatics::GetOverlapFlow() {
  MutexLock guard(lock_);
  return overlapFlow_;
}

void LinkStatics::ResetFlow() {
  MutexLock guard(lock_);
  overlapFlow_ = 0;
  flow_.flowReset();
}

void LinkStatics::AddPeerVideoFlow(uint32_t bytes) {
  MutexLock guard(lock_);
  flow_.peerVideoFlow += bytes;
}

void LinkStatics::AddServerVideoFlow(uint32_t bytes) {
  MutexLock guard(lock_);
  flow_.serverVideoFlow += bytes;
}

void LinkStatics::AddServerSignalFlow(uint32_t bytes) {
  MutexLock guard(lock_);
  flow_.serverSignalFlow += bytes;
}

FlowStatistics LinkStatics::GetFlow() {
  MutexLock guard(lock_);
  return flow_;
}

LinkFlowReport LinkStatics::Report(uint32_t p2pBytes) {
  MutexLock guard(lock_);
  LinkFlowReport r;
  // The overlap is not clamped: if it exceeds the other terms, the result wraps below zero.
  r.allFlow = p2pBytes + flow_.peerVideoFlow - overlapFlow_ + flow_.serverSignalFlow + flow_.serverVideoFlow;
  r.serverFlow = flow_.serverSignalFlow + flow_.serverVideoFlow;
  r.allVideo = flow_.serverVideoFlow + flow_.peerVideoFlow;
  r.serverVideo = flow_.serverVideoFlow;
  r.serverSignal = flow_.serverSignalFlow;
  return r;
}
