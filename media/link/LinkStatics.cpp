#include "media/link/LinkStatics.h"

using MediaLibrary::ScopedLock;

void LinkStatics::AddOverlapFlow(uint32_t bytes) {
  ScopedLock guard(lock);
  overlapFlow_ += bytes;
}

uint32_t LinkStatics::GetOverlapFlow() {
  ScopedLock guard(lock);
  return overlapFlow_;
}

void LinkStatics::ResetFlow() {
  ScopedLock guard(lock);
  overlapFlow_ = 0;
  flow_.flowReset();
}

void LinkStatics::AddPeerVideoFlow(uint32_t bytes) {
  ScopedLock guard(lock);
  flow_.peerVideoFlow += bytes;
}

void LinkStatics::AddServerVideoFlow(uint32_t bytes) {
  ScopedLock guard(lock);
  flow_.serverVideoFlow += bytes;
}

void LinkStatics::AddServerSignalFlow(uint32_t bytes) {
  ScopedLock guard(lock);
  flow_.serverSignalFlow += bytes;
}

FlowStatistics LinkStatics::GetFlow() {
  ScopedLock guard(lock);
  return flow_;
}

LinkFlowReport LinkStatics::Report(uint32_t p2pBytes) {
  ScopedLock guard(lock);
  LinkFlowReport r;
  r.allFlow = p2pBytes + flow_.peerVideoFlow - overlapFlow_ + flow_.serverSignalFlow + flow_.serverVideoFlow;
  r.serverFlow = flow_.serverSignalFlow + flow_.serverVideoFlow;
  r.allVideo = flow_.serverVideoFlow + flow_.peerVideoFlow;
  r.serverVideo = flow_.serverVideoFlow;
  r.serverSignal = flow_.serverSignalFlow;
  return r;
}
