#pragma once
// The error domain and codes of failed web transfers that the web view and the URL loader answer, and the
// code of a failed transfer.

namespace platform {

enum class UrlTransferFailure;

// The domain and codes of failed web transfers, as the phone's loading system reported them: the web view
// and the URL loader answer them.
inline constexpr const char* kUrlErrorDomain = "NSURLErrorDomain";
inline constexpr int kUrlErrorUnknown = -1;
inline constexpr int kUrlErrorCancelled = -999;
inline constexpr int kUrlErrorBadUrl = -1000;
inline constexpr int kUrlErrorTimedOut = -1001;
inline constexpr int kUrlErrorUnsupportedUrl = -1002;
inline constexpr int kUrlErrorCannotFindHost = -1003;
inline constexpr int kUrlErrorCannotConnectToHost = -1004;
inline constexpr int kUrlErrorNetworkConnectionLost = -1005;
inline constexpr int kUrlErrorHttpTooManyRedirects = -1007;
inline constexpr int kUrlErrorDataLengthExceedsMaximum = -1103;

// The code of a failed transfer.
int urlErrorOf(UrlTransferFailure failure);

}  // namespace platform
