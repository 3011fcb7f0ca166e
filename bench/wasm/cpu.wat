;; A CPU loop: 50 million steps of a linear congruential generator folded by xor.
(module
  (func (export "cpu") (result i32) (local $n i32) (local $x i32) (local $acc i32)
    (local.set $x (i32.const 1))
    (loop $next
      (local.set $x (i32.add (i32.mul (local.get $x) (i32.const 1664525)) (i32.const 1013904223)))
      (local.set $acc (i32.xor (local.get $acc) (i32.shr_u (local.get $x) (i32.const 7))))
      (local.set $n (i32.add (local.get $n) (i32.const 1)))
      (br_if $next (i32.lt_u (local.get $n) (i32.const 50000000))))
    (local.get $acc)))
