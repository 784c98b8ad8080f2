"use strict";
// The reader page's half of the bridge: the application marks, scrolls and restyles through
// `tavix`; the page posts the reader's place, plays and keys to the handler "tavix".
const tavix = {
  now: null,
  wanted: null, // the sentence asked for, marked once its piece of the book is in
  still: window.matchMedia("(prefers-reduced-motion: reduce)").matches,

  highlight(i) {
    if (this.now) this.now.classList.remove("now");
    this.wanted = (i === null || i === undefined) ? null : i;
    this.now = this.wanted === null ? null : document.getElementById("s" + i);
    const main = document.querySelector("main");
    // Line focus dims only while a sentence is marked (no :has() in every engine we run on).
    if (main) main.classList.toggle("reading", this.now !== null);
    if (!this.now) return;
    this.now.classList.add("now");
    const box = this.now.getBoundingClientRect();
    const h = window.innerHeight;
    if (box.top < h * 0.15 || box.bottom > h * 0.75)
      this.now.scrollIntoView({ block: "center", behavior: this.still ? "auto" : "smooth" });
  },

  // A long book comes in pieces: the page holds the first, the application adds the others.
  append(html) {
    const main = document.querySelector("main");
    if (!main) return;
    main.insertAdjacentHTML("beforeend", html);
    if (this.wanted !== null && !this.now) this.highlight(this.wanted);
  },

  // Sentence i is the element "s" + i; they stand in the order of their numbers, from 0 on without
  // gaps, so the first one showing is found by halving, not by measuring every sentence.
  first() {
    const at = (i) => document.getElementById("s" + i);
    if (!at(0)) return null;
    let present = 0, absent = 1; // s<present> is there, s<absent> is not
    while (at(absent)) { present = absent; absent *= 2; }
    while (absent - present > 1) {
      const mid = Math.floor((present + absent) / 2);
      if (at(mid)) present = mid; else absent = mid;
    }
    if (at(present).getBoundingClientRect().bottom <= 0) return null;
    let low = 0, high = present; // the first showing lies in low..high
    while (low < high) {
      const mid = Math.floor((low + high) / 2);
      if (at(mid).getBoundingClientRect().bottom > 0) high = mid; else low = mid + 1;
    }
    return low;
  },

  top() {
    if (window.scrollY < 1) return null;
    return this.first();
  },

  place() {
    if (this.now) {
      const box = this.now.getBoundingClientRect();
      if (box.bottom > 0 && box.top < window.innerHeight) return Number(this.now.dataset.s);
    }
    return this.first();
  },

  theme(name) { document.documentElement.setAttribute("data-theme", name); },

  palette(css, tone) {
    const style = document.getElementById("palette");
    if (style) style.textContent = css;
    document.documentElement.setAttribute("data-tone", tone);
  },

  focus(on) {
    if (on) document.documentElement.setAttribute("data-focus", "");
    else document.documentElement.removeAttribute("data-focus");
  },

  set(key, value) { document.documentElement.style.setProperty("--" + key, value); },

  post(message) {
    // The application's web view installs the handler "tavix" as window.tavixHandler.
    const handler = window.tavixHandler;
    if (handler && typeof handler.postMessage === "function") handler.postMessage(message);
  },
};

let settle = null;
window.addEventListener("scroll", () => {
  clearTimeout(settle);
  settle = setTimeout(() => {
    const n = tavix.place();
    if (n !== null) tavix.post({ place: n });
  }, 150);
}, { passive: true });

document.addEventListener("dblclick", (event) => {
  const target = event.target instanceof Element ? event.target : event.target.parentElement;
  const sentence = target ? target.closest("[data-s]") : null;
  if (!sentence) return;
  const selection = window.getSelection();
  if (selection) selection.removeAllRanges();
  tavix.post({ play: Number(sentence.dataset.s) });
});

const keys = { " ": "toggle", "ArrowRight": "next", "ArrowLeft": "previous" };
document.addEventListener("keydown", (event) => {
  if (event.metaKey || event.ctrlKey || event.altKey) return;
  const word = keys[event.key];
  if (!word) return;
  event.preventDefault();
  tavix.post({ key: word });
});
