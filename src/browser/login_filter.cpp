/*
 * Each call resumes after the last login examined, returning null once none is left.
 */
#include "browser/login_filter.h"

#include "history/history.h"

namespace passwords {

const Login* LoginFilter::next() {
  while (at_ < logins_.size()) {
    const Login& l = logins_[at_++];
    if (history::filter_matches(l.site, l.username, query_)) return &l;
  }
  return nullptr;
}

}  // namespace passwords
